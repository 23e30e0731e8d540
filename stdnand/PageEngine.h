#pragma once

#include "stdnand/StdNand.h"

/// Lends the bus to the FPGA's page engine for one block on one die, and takes it back, idle, when it dies.
///
/// The engine works on one page while the next is loaded into its other buffer, so a page goes through Load, then the
/// collection of the page before, then a start. Nothing else may touch the bus or the sockets except within Directly.
class StdNand::PageEngine {
public:
    /// `input` is where the engine takes its data from.
    PageEngine(StdNand& nand, u32 block, const u32* dieBlocks, int input);
    PageEngine(const PageEngine&) = delete;
    ~PageEngine();

    /// Gives the idle half of the engine the page's address and, unless it is streamed or there already, its data.
    void Load(u32 page, const u8* data = nullptr, u32 words = 0);
    void StartWrite(u32 words);
    /// `data` is what has been loaded.
    void StartCompare(u32 page, const u8* data, u32 words);
    void StartStreamed(DEV_OP_E op, u32 page, u32 words, u32 position, bool setLength);
    /// Compares the page with the first buffer and waits for the DUTs that differ.
    u8 CompareWithFirstBuffer(u32 page, u32 words);

    /// Waits for a compare or a streamed page, if one is open, and returns the DUTs that failed.
    u16 Collect();
    /// The same without the DUTs whose bit errors are tolerated.
    u16 CollectAndJudge();
    /// The page that was started last, whose result Collect gives: pages without data start nothing.
    u32 StartedPage() const { return m_page; }

    /// Runs direct bus cycles. The page before must have been collected.
    template <typename Action>
    auto Directly(Action action)
    {
        m_api.SM_ResetSwitchMask();
        const ScopeExit back([this] { TakeBus(); });
        return action();
    }

private:
    void TakeBus();
    void Started(u32 page, u32 words);
    bool NextCompareForm();
    bool Recount(PerDut<int>& counts);

    StdNand& m_nand;
    NANDHardwareAPI& m_api;
    u32 m_block;
    const u32* m_dieBlocks;
    int m_input;
    bool m_second = false;
    bool m_firstCompare = true;

    // The page that was started last
    u32 m_page = 0;
    u32 m_words = 0;
    std::vector<u8> m_expected; ///< kept only where a recount may need it
};

/*
 * Runs pages through the two buffer halves of the FPGA engine and judges their results. Load fills
 * the half that m_second names, a start method sets it going, and Started swaps the halves and
 * marks the page open in the m_OpenPage of StdNand, which the direct path shares. Collect takes
 * that mark back and fetches the failures. CollectAndJudge weighs them against the tolerated bit
 * errors and, where the engine's counters ran into their limit, has Recount read the page again
 * before the next one starts.
 */
#include "stdnand/PageEngine.h"

// The pointer to the die's blocks is stored, not the numbers, so the caller's array must outlive
// the engine.
StdNand::PageEngine::PageEngine(StdNand& nand, u32 block, const u32* dieBlocks, int input)
    : m_nand(nand), m_api(*nand.m_nand_api_p), m_block(block), m_dieBlocks(dieBlocks), m_input(input)
{
    TakeBus();
}

StdNand::PageEngine::~PageEngine()
{
    // A page is still open only when the operation has failed already; it just must not be cut off.
    if (std::exchange(m_nand.m_OpenPage, OpenPageOwner::Nobody) == OpenPageOwner::Engine)
        m_api.SM_ProgData_GetResult();
    // The bus goes back only after the wait above, so a running page does not lose it.
    m_api.SM_ResetSwitchMask();
}

// Directly ends with this call too, so the switch and the compare mask are right again whatever
// the direct cycles did to them.
void StdNand::PageEngine::TakeBus()
{
    m_api.SM_SetSwitchMask(NANDHardwareAPI::kMuxEngine, m_input);
    m_api.CompareMaskSet(m_nand.m_DefaultMarkMask);
}

void StdNand::PageEngine::Load(u32 page, const u8* data, u32 words)
{
    // The zeros matter for an unknown address style, for which GenerateDevAddr returns without
    // writing.
    u32 cycles[NANDHardwareAPI::kAddressWords] = {};
    m_nand.GenerateDevAddr(m_dieBlocks, page, cycles);
    m_api.SM_SetNandAddr(cycles, m_second);
    if (data)
        m_api.CopyData2BRAM(data, m_second, words * m_nand.WordBytes());
}

void StdNand::PageEngine::Started(u32 page, u32 words)
{
    m_nand.m_OpenPage = OpenPageOwner::Engine;
    // Swapped after the start, so that a start uses the half just loaded and the next Load gets
    // the other one: first, second, first and so on.
    m_second = !m_second;
    m_page = page;
    m_words = words;
}

bool StdNand::PageEngine::NextCompareForm()
{
    // The exchange stands on the left so that it runs on each call. The first compare gets true;
    // later ones get true only without interleaving.
    return std::exchange(m_firstCompare, false) || !m_nand.m_bSmInterleave;
}

void StdNand::PageEngine::StartWrite(u32 words)
{
    m_api.SM_DataWriteBuff8(words, m_second);
    // The page number is not needed here, as GetProgResult is told its page by the caller.
    Started(0, words);
}

void StdNand::PageEngine::StartCompare(u32 page, const u8* data, u32 words)
{
    m_api.SM_DataCompareBuff8(words, m_second, NextCompareForm());
    Started(page, words);
    // The result is judged later, when the caller's buffer may hold another page, so a copy is
    // kept. Below this tolerance a count at the limit is already too high, and no recount happens.
    if (m_nand.m_ErrBitsAllowed >= kEngineCountLimit)
        m_expected.assign(data, data + words * m_nand.WordBytes());
}

void StdNand::PageEngine::StartStreamed(DEV_OP_E op, u32 page, u32 words, u32 position, bool setLength)
{
    m_api.SS_StartOp(op, words, position, NextCompareForm(), setLength, m_second);
    Started(page, words);
}

// Waits for its own result and skips Started, so no page stays open and the halves do not swap.
u8 StdNand::PageEngine::CompareWithFirstBuffer(u32 page, u32 words)
{
    Load(page);
    m_api.SM_DataCompareBuff8(words, false, NextCompareForm());
    return m_api.SM_VerData_GetResult();
}

u16 StdNand::PageEngine::Collect()
{
    // Clearing the mark makes a second call return 0 instead of fetching the same result twice.
    const bool open = std::exchange(m_nand.m_OpenPage, OpenPageOwner::Nobody) == OpenPageOwner::Engine;
    return open ? m_api.SM_VerData_GetResult() : 0;
}

u16 StdNand::PageEngine::CollectAndJudge()
{
    const u16 failed = Collect();
    if (failed == 0)
        return 0;
    PerDut<int> counts = m_nand.EngineBitErrors(failed);
    // A count at the limit means that many errors or more, which leaves the verdict open if so
    // many are allowed.
    const bool undecided =
        m_nand.m_ErrBitsAllowed >= kEngineCountLimit && std::ranges::count(counts, kEngineCountLimit);
    const bool timedOut = failed > kAllDuts;
    // The order matters: the costly recount runs only for an open verdict without a timeout. If it
    // cannot open the page, the engine's own result is judged.
    if (!undecided || timedOut || !Recount(counts))
        return m_nand.ProcessVerifyBitFail(m_block, m_page, failed, nullptr);

    // Keeps the DUTs that failed without a count. With failed 0b0011 and counts of 5 and 0, DUT 0
    // is left to the judgement of its errors and 0b0010 remains a failure.
    u16 uncounted = failed;
    for (int dut : kDuts)
        uncounted &= counts[dut] != 0 ? ~DutBit(dut) : ~0;
    return uncounted | m_nand.ProcessVerifyBitFail(m_block, m_page, 0, counts.data());
}

/// Reads the page once more, by direct cycles, to get the real numbers behind the counts that ran into their limit.
bool StdNand::PageEngine::Recount(PerDut<int>& counts)
{
    // Streamed data went past the processor, so the expected page has to be fetched from the image
    // again.
    if (m_input == NANDHardwareAPI::kInputStream) {
        m_expected.resize(m_nand.m_PageBytes);
        ImagePageInfo window = ImagePageInfo::Over(m_expected.data(), m_expected.size());
        m_nand.FetchImage(m_nand.ImageOffset(m_block, m_page), window);
    }
    return Directly([&] {
        if (m_nand.OpenPage(m_block, m_dieBlocks, m_page, ReadStyle::Data) != 0)
            return false;
        m_api.CompareMaskSet(m_nand.m_DefaultMarkMask);
        PerDut<int> recounted = {};
        for (u32 word = 0; word < m_words; ++word) {
            const u16 expected = m_nand.WordAt(m_expected.data(), word);
            const u16 differing = m_nand.CompareWord(expected);
            for (int dut : kDuts)
                recounted[dut] += differing & DutBit(dut) ? m_nand.WrongBits(dut, expected) : 0;
        }
        for (int dut : kDuts) {
            // Counts below the limit are exact and stay. The maximum keeps a reread that happens
            // to find fewer errors from pushing a count under the limit.
            if (counts[dut] == kEngineCountLimit)
                counts[dut] = std::max(counts[dut], recounted[dut]);
        }
        return true;
    });
}

PerDut<int> StdNand::EngineBitErrors(u16 failMask)
{
    const u32 nibbles = m_nand_api_p->SM_BitErrorsGet();
    // DUTs with a bit in the upper half get no count. With four sockets, 0x23 becomes 0x21: DUT 0
    // is counted and DUT 1 gets 0.
    const u8 compared = failMask & ~(failMask >> MAX_SOCKET_NUM);
    PerDut<int> counts;
    for (int dut : kDuts)
        counts[dut] = compared & DutBit(dut) ? nibbles >> 4 * dut & 0xF : 0;
    return counts;
}

// Writes one word per address cycle, with one byte lane per DUT, so each socket can have its own
// block. The column cycles stay zero. With two of them, row 0x012345 on DUT 1 adds 0x4500, 0x2300
// and 0x0100 to words 2, 3 and 4.
void StdNand::GenerateDevAddr(const u32* dieBlocks, u32 page, u32* cycles) const
{
    constexpr u32 kRowBytes = 3;
    const u32 columnCycles = CyclesOfStyle(m_AleStyle).column;
    if (columnCycles == 0)
        return;
    std::fill_n(cycles, NANDHardwareAPI::kAddressWords, 0);
    for (int dut : kDuts) {
        const u32 row = dieBlocks[dut] * m_PagesPerBlock + page;
        for (u32 byte = 0; byte < kRowBytes; ++byte)
            cycles[columnCycles + byte] |= (row >> 8 * byte & 0xFF) << 8 * dut;
    }
}

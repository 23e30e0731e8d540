#pragma once

#include "schemes/skip/DpsPage.h"
#include "schemes/skip/TopBlockScheme.h"

/// The four top blocks all start with the first pages of one boot block, a DPS page in front. The host's work space
/// holds those pages as the image has them, and behind them a patched copy for each socket.
class DpsBootScheme : public TopBlockScheme {
public:
    struct Layout {
        u32 pages;
        u32 bytes; ///< of those pages, on the device that the layout is meant for
        u32 sectorStride;
    };

    DpsBootScheme(const BB_SCHEME_PARAMS& params, const Layout& layout)
        : TopBlockScheme(params, DpsPage::kBootBlocks), m_layout(layout)
    {}

    void NewDevicesNotify() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image) override;

protected:
    /// Fetches the boot pages from the image. False when they lack the signature.
    bool LoadBootPages();
    DpsPage ImageDps() const { return {Slot(0), m_layout.sectorStride}; }
    /// Writes the socket's own block numbers and bad count into its copy, and returns that. The ECC is the caller's.
    DpsPage PatchDps(int dut) const;
    bool IsBootPage(u32 block, u32 page) const { return block >= FirstTopBlock() && page < m_layout.pages; }
    /// The logical block behind the data blocks.
    u32 EndBlock() const { return FromEnd(m_blk_bad_max + DpsPage::kBootBlocks); }

private:
    Bytes Slot(u32 index) const { return Slice(m_workSpace, index * m_layout.bytes, m_layout.bytes); }
    Bytes CopyOf(int dut) const { return Slot(1 + dut); }

    Layout m_layout;
    Bytes m_workSpace;
};

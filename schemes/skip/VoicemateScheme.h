#pragma once

#include "bbm/BBMgr_Skip.h"

/// What the Voicemate2 layouts share. From block 0 up, a device holds
///
///   - the management block, and a skip area up to block 64;
///   - from block 65, runs of consecutive good blocks, then an unused gap;
///   - skip areas of 256 and 64 blocks, and one that reaches to the regions;
///   - regions of 398 blocks: two runs of two blocks, a skip area up to the 68th block, and another for the rest;
///   - perhaps a last skip area.
///
/// Page 0 of logical blocks 0 and 65 tells the target where all this fell on its device. Some image blocks are tables
/// of byte addresses; each socket gets copies of them that follow its own bad blocks.
///
/// A block that is pushed out of its area lands on the area's last block, good or bad.
class VoicemateScheme : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    using BBMgr_Skip::BlockNumTranslate;

    void Initialize() override;
    int BadBlocksReadNotify() override;
    void BlockNumTranslate(u32 logical, u32* physical) override;
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image) override;

protected:
    struct Layout {
        /// From block 65 on. A run of three or more holds an address table, its ECC words, and what it points to.
        std::vector<u32> runLengths;
        u32 gapLast; ///< the gap's last block, on which all of the gap lands
        u32 regions;
        u32 topBlocks; ///< of the skip area behind the regions; 0 for none
    };

    /// Asked once, by Initialize.
    virtual Layout ReadLayout() const = 0;

private:
    /// Logical blocks that stay together.
    struct Run {
        u32 first;
        u32 length;
        PerDut<u32> physical = {};
    };

    /// Logical blocks: each address in `block` has its ECC word at the same offset in `eccBlock`.
    struct AddressTable {
        u32 block;
        u32 eccBlock;
        std::optional<u32> target = {}; ///< the block into which every address is forced
    };

    u32 RegionStart(u32 region) const;
    void ListRunsAndTables();
    void LoadTables();

    void PlaceRuns(int dut);
    u32 Assign_Dynamic_Region(int dut, u32 from, u32 length) const;
    const Run* RunOf(u32 logical) const;
    void TranslateInArea(u32 logical, u32* physical, u32 first, u32 last);
    void TranslateInRegion(u32 logical, u32* physical) const;

    u32 BlockDataBytes() const { return m_mainarea_sz_bytes * m_pages_per_blk; }
    u32 ListCapacity() const;
    std::vector<u32> AreaEntries(int dut) const;
    std::vector<u32> RegionEntries(int dut) const;
    void BuildManagementPage(int dut);

    /// One copy of a table block: a DUT's, or the image's. Empty for any other block.
    Bytes Slot(u32 block, int copy) const;
    void PatchTable(const AddressTable& table);

    Layout m_layout;
    std::vector<Run> m_runs; ///< ascending: those from block 65, then two for each region
    std::vector<AddressTable> m_tables;
    Bytes m_workSpace;
    SocketPages m_managementPages;
};

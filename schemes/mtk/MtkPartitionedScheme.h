#pragma once

#include "schemes/mtk/MtkScheme.h"
#include "schemes/mtk/SpareFormat.h"

#include <functional>

/// An MTK layout whose partitions the user gives: code partitions, and behind them perhaps a file system.
///
/// The target finds the code through pages that are patched for each socket: the boot records, the control pages, and
/// the block lists. A derived class reads the parameters into the members below; the placing is in
/// MtkPartitionedScheme.cpp, the pages are in MtkPartitionedPages.cpp.
class MtkPartitionedScheme : public MtkScheme {
public:
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image) override;

protected:
    static constexpr u32 kMaxPartitions = 16;
    static constexpr u32 kRegionBlocks = 256;

    /// Which control pages there are, and where.
    enum class Style {
        Table,      ///< a list page, last in the first block of partition 1 (counted from 0)
        SuperBlock, ///< a header, a space page and a list page, first in that block
        ExHeader,   ///< the same one partition further on, behind a second boot loader
    };

    /// A file system of format 4: regions of 256 physical blocks, each a marker block and then data blocks. In the
    /// image the data blocks of all regions come first, from m_FS_Start on, and then the markers.
    struct RegionArea {
        u32 physicalStart;
        u32 physicalBlocks;
        u32 dataBlocks;
        u64 positionsOffset; ///< in the image: each data block's position among the usable blocks of all regions

        u32 Regions() const { return physicalBlocks / kRegionBlocks; }
    };

    /// Patches a copy of the image's page for one socket. Empty: the image's page serves as it is.
    using PageMaker = std::function<void(Bytes page, int dut)>;

    using MtkScheme::MtkScheme;

    // Setting up

    /// Error 553 when the partition starts beyond the device.
    void CheckPartitionStart(const Partition& partition) const;
    std::span<const Partition> CodePartitions() const { return {m_partitions.data(), m_num_code_partitions}; }
    u64 MarkersStart() const { return u64{m_FS_Start} + m_regionArea->dataBlocks; }
    u64 MarkersEnd() const { return MarkersStart() + m_regionArea->Regions(); }
    /// Selects the markers and nothing behind them. Error 553 when one lies where no operation reaches it.
    void SelectRegionMarkers();

    // Placing

    int MapBlocks() override;
    /// Fills one socket's map. Nonzero when the host has answered "stop".
    virtual int MapSocket(int dut) = 0;
    /// Puts logical blocks from `first` up to, but not including, `end` on the good blocks from `physical` up.
    void MapSkipping(int dut, u64 first, u64 end, u64 physical) const;
    /// Skips bad blocks from block 0 on. In the super-block style that ends at the first partition from index 2 on that
    /// has a reserve: from there up to index `reservedEnd`, each one starts behind the extent of the one before.
    void MapCodeArea(int dut, u32 reservedEnd) const;
    int MapRegionArea(int dut) const;
    /// The block that each region's first generated page takes where no block is bad: its marker, or its table.
    virtual std::vector<u32> RegionPageBlocks() const;

    // Pages

    /// What the pages say where a block is: by default its physical number.
    virtual const SocketMaps& BlockValues() const { return m_blockMap; }
    /// XORed into each boot record.
    virtual u32 BootCheckWord(int /*dut*/) const { return 0; }
    virtual PageMaker CodeAreaPage(u32 block, u32 page) const;
    virtual PageMaker FileSystemPage(u32 block, u32 page) const;
    void WriteTableSpare(Bytes page) const { m_spareFormat.WriteTable(MainArea(page), SpareArea(page)); }

    std::array<Partition, kMaxPartitions> m_partitions;
    u32 m_num_code_partitions = 0;
    u32 m_FS_Start = m_dev_blocks; ///< logical
    std::optional<RegionArea> m_regionArea;
    HostBuffer m_patternPage; ///< what the markers are built on; without one, each on its own page of the image

    u32 m_bootBlock = 0; ///< the logical block that goes to the device's first block and holds the boot records
    u32 m_bootEnd = 0;   ///< the boot records list the blocks behind it, up to but not including this one

    Style m_style = Style::Table;
    u32 m_listCountBytes = 4;
    u32 m_describedEnd = 0;      ///< partitions from this index on get empty records in the control pages
    std::optional<u32> m_uImage; ///< shown in its slot of the space page, and in no record
    std::optional<u32> m_bImage; ///< shown in its slot of the space page

    std::vector<Partition> m_blockListOwners;
    u32 m_blockListEntries = 0; ///< in a page

    mtk::SpareFormat m_spareFormat;
    bool m_tracesRegions = true;

private:
    int JudgeRegionArea(int dut) const;
    void DoubtRegionPages(int dut);
    u32 BadBlocksInRegion(int dut, u32 region) const;
    u32 GoodBlockOfRegion(int dut, u32 region, u32 n) const;

    u32 ControlPartition() const { return m_style == Style::ExHeader ? 2 : 1; }
    bool HasRecord(u32 index) const { return index < m_describedEnd && index != m_uImage; }
    bool IsLeftOut(u32 index) const { return index < m_describedEnd && index == m_uImage; }
    u32 RecordCount(u32 first) const { return m_describedEnd - first - (m_uImage && IsLeftOut(*m_uImage) ? 1 : 0); }

    PageMaker ControlPage(u32 page) const;
    PageMaker BlockListPage(u32 block, u32 page) const;
    void MakeBootRecordPage(Bytes page, int dut) const;
    void MakeListHeaderPage(Bytes page) const;
    void MakeSpacePage(Bytes page, int dut) const;
    void MakeListPage(Bytes page, int dut) const;
    void MakeMarkerPage(Bytes page, int dut, u32 region) const;

    /// A region keeps 12 blocks for its marker and for the file system's own use.
    static constexpr u32 kRegionOverhead = 12;
    static constexpr s64 kRegionCapacity = kRegionBlocks - kRegionOverhead;
};

#pragma once

#include "schemes/mtk/MtkPartitionedScheme.h"

/// The WCT layouts: partitions numbered from 0 behind a header area that is not programmed.
///
/// The table and super-block styles (variants 3 and 2) go with a file system of format 4. Variant 1 has an extended
/// header and goes with format 5, in which the image names the physical blocks itself: those of the code in its block
/// table, those of the file system in each region's entries. Its pages give positions in that table, not blocks.
class MtkWctScheme : public MtkPartitionedScheme {
public:
    void Initialize() override;

protected:
    /// `ignored`: the attributes that this revision does not know.
    MtkWctScheme(const BB_SCHEME_PARAMS& params, u32 ignored);

    /// Checks the U- and B-Images among at least one code partition, and takes them out of the ordinary records.
    virtual void FindUpdateImages() = 0;
    bool IsFormat5() const { return m_style == Style::ExHeader; }

private:
    static constexpr u32 kExHeaderBytes = 128;
    using ExHeader = std::array<u8, kExHeaderBytes>;

    void ReadVariant();
    void ReadRegionArea();
    void ReadPartitions();
    void FindBlockListOwners();
    void SelectCodePartitions() const;
    void MakeFSData();

    int MapSocket(int dut) override { return IsFormat5() ? FMD5MapBlocks(dut) : FMD4MapBlocks(dut); }
    int FMD4MapBlocks(int dut) const;
    int FMD5MapBlocks(int dut);
    bool MapCodeByBlockTable(int dut) const;
    bool MapPartitionByBlockTable(int dut, const Partition& partition, u64& position) const;
    int MapRegions(int dut);
    std::vector<u32> RegionPageBlocks() const override;
    u32 GetBlkDataInFile(u64 position) const;

    const SocketMaps& BlockValues() const override { return IsFormat5() ? m_positionMap : m_blockMap; }
    u32 BootCheckWord(int dut) const override;
    PageMaker CodeAreaPage(u32 block, u32 page) const override;
    PageMaker FileSystemPage(u32 block, u32 page) const override;
    PageMaker ExHeaderPage(u32 page) const;
    void GetExtBlkData(ExHeader& header) const;
    void MakeExHeaderPage(int dut);

    u32 m_ignoredAttributes;
    u32 m_partitionCount = 0;
    u32 m_mapTableOffset = 0;

    // Format 5 only
    std::array<u32, 2> m_exHeaderBlocks = {}; ///< the image has the header in the first
    u32 m_exHeaderAddress = 0;                ///< in the block, not counting spare areas
    PerDut<ExHeader> m_exHeaders = {};
    SocketMaps m_positionMap;
    std::vector<MappedRegion> m_regions;
};

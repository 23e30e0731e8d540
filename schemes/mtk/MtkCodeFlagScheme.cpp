#include "schemes/mtk/MtkCodeFlagScheme.h"

namespace {

// Any other flag leaves a partition among the code, but without a block list or a reserve.
constexpr u32 kFlagFileSystem = 0;
constexpr u32 kFlagCode = 1;

} // namespace

MtkCodeFlagScheme::MtkCodeFlagScheme(const BB_SCHEME_PARAMS& params)
    : MtkPartitionedScheme(params, /*swapsPairs*/ false)
{
    m_spareFormat = {.largePage = m_page_size == mtk::SpareFormat::kLargePage, .markerSectors = 2};
    m_blockListEntries = m_page_size / sizeof(u32);
}

u32 MtkCodeFlagScheme::PartitionParameter(u32 index, const char* field) const
{
    return Required(Format("MTK Partition %u %s", index + 1, field).c_str());
}

void MtkCodeFlagScheme::ReadPartitions()
{
    m_num_code_partitions = kMaxPartitions;
    m_blockListOwners.clear();
    for (u32 index = 0; index < kMaxPartitions; ++index) {
        Partition& partition = m_partitions[index];
        partition = {.start = PartitionParameter(index, "Start"), .size = PartitionParameter(index, "Size")};
        m_codeFlags[index] = PartitionParameter(index, "CodeFlag");
        const u32 dataBlocks = ReadPartitionOptions(index, partition);
        CheckPartitionStart(partition);

        if (index >= m_num_code_partitions)
            continue;
        if (m_codeFlags[index] == kFlagFileSystem)
            AdoptFileSystem(index, dataBlocks);
        else if (m_codeFlags[index] == kFlagCode && partition.Has(Partition::kBlockList))
            m_blockListOwners.push_back(partition);
    }
    m_describedEnd = m_num_code_partitions;
    m_bootEnd = m_partitions[0].size;
}

void MtkCodeFlagScheme::AdoptFileSystem(u32 index, u32 dataBlocks)
{
    const Partition& partition = m_partitions[index];
    m_num_code_partitions = index;
    if (!partition.IsUsed())
        return;
    m_FS_Start = partition.start;
    m_regionArea = {.physicalStart = partition.start,
                    .physicalBlocks = partition.size / kRegionBlocks * kRegionBlocks,
                    .dataBlocks = dataBlocks,
                    .positionsOffset = 0};
    // The image's positions follow its markers.
    m_regionArea->positionsOffset = MarkersEnd() * ImageOffset(1);
}

void MtkCodeFlagScheme::SelectLayout()
{
    for (const Partition& partition : CodePartitions())
        SelectBlock(partition.start, true);
    if (m_regionArea) {
        SelectRegionMarkers();
        SelectBlocks(CodeEnd(), m_FS_Start, false);
    }
    CommitSelection();
}

int MtkCodeFlagScheme::MapSocket(int dut)
{
    u32 reservedEnd = 2;
    while (reservedEnd < kMaxPartitions && m_codeFlags[reservedEnd] == kFlagCode)
        ++reservedEnd;
    MapCodeArea(dut, reservedEnd);
    return m_regionArea ? MapRegionArea(dut) : 0;
}

void MtkCodeFlagScheme::TraceUnmapped(u32 logical, int dut) const
{
    dbgprintf("unused %d blk in %d has called\n", logical, dut);
}

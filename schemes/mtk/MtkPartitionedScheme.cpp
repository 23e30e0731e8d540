// Where the blocks of a partitioned layout go.

#include "schemes/mtk/MtkPartitionedScheme.h"

namespace {

u32 Clamped(u64 block)
{
    return static_cast<u32>(std::min<u64>(block, 0xFFFFFFFF));
}

u32 CountBad(const BadBlockList& bad, u64 first, u32 blocks)
{
    return blocks ? bad.CountBetween(Clamped(first), Clamped(first + blocks - 1)) : 0;
}

} // namespace

void MtkPartitionedScheme::CheckPartitionStart(const Partition& partition) const
{
    if (partition.IsUsed() && partition.start > m_dev_blocks)
        Fail(Error::BadSetting, "Partition Address exceeds device size.");
}

void MtkPartitionedScheme::SelectRegionMarkers()
{
    if (m_regionArea->Regions() != 0 && MarkersEnd() > NumBlocksProgGet())
        Fail(Error::BadSetting,
             Format("A region marker lies behind the %u blocks that are programmed", NumBlocksProgGet()));
    SelectBlocks(MarkersStart(), MarkersEnd(), true);
    SelectBlocks(MarkersEnd(), m_dev_blocks, false);
}

int MtkPartitionedScheme::MapBlocks()
{
    int stop = 0;
    for (int dut : kDuts)
        stop |= JudgeRegionArea(dut);
    if (stop)
        return stop;
    for (int dut : kDuts) {
        stop |= MapSocket(dut);
        DoubtRegionPages(dut);
    }
    return stop;
}

int MtkPartitionedScheme::JudgeRegionArea(int dut) const
{
    if (!m_regionArea)
        return 0;
    const u32 found = CountBad(BadBlocks(dut), m_regionArea->physicalStart, m_regionArea->physicalBlocks);
    const s64 allowed = kRegionCapacity * m_regionArea->Regions() - m_regionArea->dataBlocks;
    if (found <= allowed)
        return 0;
    return Reject(dut, "Found too many bad blocks in FS area: %d, on DUT%d, max allowed is %d \n", found, SocketOf(dut),
                  static_cast<s32>(allowed));
}

// Where the marker layout codes the page from spare byte 0, a written device's region pages carry a bad-block mark,
// and the power-up scan lists them with the bad blocks: a read would place the file system around them, one block
// off. Such a block cannot be told from a bad one.
void MtkPartitionedScheme::DoubtRegionPages(int dut)
{
    if (!m_spareFormat.MarkerCodeLeadsSpare() || !(Is16Bit() || m_mainarea_sz_bytes > kSectorBytes))
        return;
    std::vector<u32> listed;
    for (u32 block : RegionPageBlocks()) {
        if (BadBlocks(dut).IsBad(block))
            listed.push_back(block);
    }
    if (!listed.empty())
        DoubtPlacement(dut, Format("The file system cannot be placed: blocks %s read as bad, as the region pages of a "
                                   "written device do",
                                   Listed(listed).c_str()));
}

std::vector<u32> MtkPartitionedScheme::RegionPageBlocks() const
{
    std::vector<u32> blocks;
    for (u32 region = 0; m_regionArea && region < m_regionArea->Regions(); ++region)
        blocks.push_back(Clamped(m_regionArea->physicalStart + u64{region} * kRegionBlocks));
    return blocks;
}

void MtkPartitionedScheme::MapSkipping(int dut, u64 first, u64 end, u64 physical) const
{
    for (u64 logical = first; logical < std::min<u64>(end, m_dev_blocks); ++logical) {
        physical = BadBlocks(dut).GoodUp(Clamped(physical));
        MapBlock(dut, logical, physical++);
    }
}

void MtkPartitionedScheme::MapCodeArea(int dut, u32 reservedEnd) const
{
    u32 index = m_style == Style::SuperBlock ? 2 : reservedEnd;
    while (index < reservedEnd && m_partitions[index].reserve == 0)
        ++index;
    MapSkipping(dut, m_bootBlock, index < reservedEnd ? m_partitions[index].start : m_FS_Start, 0);

    for (; index < reservedEnd; ++index) {
        const Partition& before = m_partitions[index - 1];
        const u64 base = before.reserve ? u64{m_blockMap.Get(dut, before.start)} + before.reserve
                                        : u64{m_blockMap.Get(dut, before.Last())} + 1;
        MapSkipping(dut, m_partitions[index].start, m_partitions[index].End(), base);
    }
}

u32 MtkPartitionedScheme::BadBlocksInRegion(int dut, u32 region) const
{
    return CountBad(BadBlocks(dut), m_regionArea->physicalStart + u64{region} * kRegionBlocks, kRegionBlocks);
}

u32 MtkPartitionedScheme::GoodBlockOfRegion(int dut, u32 region, u32 n) const
{
    return BadBlocks(dut).GoodUp(Clamped(m_regionArea->physicalStart + u64{region} * kRegionBlocks), n);
}

int MtkPartitionedScheme::MapRegionArea(int dut) const
{
    std::vector<s64> capacityUpTo;
    s64 capacity = 0;
    for (u32 region = 0; region < m_regionArea->Regions(); ++region) {
        const u32 bad = BadBlocksInRegion(dut, region);
        if (m_tracesRegions)
            dbgprintf("m_BadBlksInRegion[%d][%d] = %d\n", dut, region, bad);
        capacity += kRegionCapacity - bad;
        capacityUpTo.push_back(capacity);
        MapBlock(dut, MarkersStart() + region, GoodBlockOfRegion(dut, region, 0));
    }

    // A position only chooses the region: within it, the data blocks follow the marker without gaps.
    u32 current = 0;
    u32 placed = 0;
    for (u32 block = 0; block < m_regionArea->dataBlocks; ++block) {
        const u32 position = ImageWord(m_regionArea->positionsOffset + u64{block} * sizeof(u32));
        const auto region = static_cast<u32>(std::ranges::count_if(capacityUpTo, [&](s64 n) { return n <= position; }));
        if (position >= capacity || region < current)
            return RejectUnfit(dut, Format("FS block %u has no place at position %u", block, position));
        if (region > current)
            placed = 0;
        current = region;
        if (placed == 0 && m_tracesRegions)
            dbgprintf("Make Pattern blk %d ==> %d\n", Clamped(MarkersStart() + region),
                      GoodBlockOfRegion(dut, region, 0));
        MapBlock(dut, u64{m_FS_Start} + block, GoodBlockOfRegion(dut, region, ++placed));
    }
    return 0;
}

#include "schemes/partition/PartitionScheme.h"

void PartitionScheme::Initialize()
{
    BBMgr_Qualcomm::Initialize();
    m_partitions.clear();
    m_BlockMap = NewSocketMaps(m_noMemoryText);
}

int PartitionScheme::BadBlocksReadNotify()
{
    const int stop = BBMgr_Qualcomm::BadBlocksReadNotify();
    if (!stop)
        MapBlocks();
    return stop;
}

bool PartitionScheme::IsDataBlock(u32 logical) const
{
    return logical >= m_DataOffsetBlk && std::ranges::any_of(m_partitions, [&](const Partition& partition) {
               return partition.HoldsData(logical - m_DataOffsetBlk);
           });
}

Partition PartitionScheme::ReadPartition(u32 number, const char* prefix) const
{
    return {.start = Required(Format("%s Partition %d Start", prefix, number).c_str()),
            .end = Required(Format("%s Partition %d End", prefix, number).c_str()),
            .length = Required(Format("%s Partition %d Length", prefix, number).c_str())};
}

void PartitionScheme::AddPartition(const Partition& partition)
{
    if (partition.end != Partition::kUnused && partition.end >= m_dev_blocks)
        FailEndOutsideDevice();
    m_partitions.push_back(partition);
}

void PartitionScheme::ReadPartitions(const char* prefix)
{
    for (u32 number = 1; number <= kMaxPartitions; ++number)
        AddPartition(ReadPartition(number, prefix));
}

void PartitionScheme::FailEndOutsideDevice(Where where)
{
    Fail(Error::BadSetting, "Partition End Address exceeds device size.", where);
}

void PartitionScheme::DeselectAllButData(u64 first, u64 end) const
{
    for (u32 block = static_cast<u32>(std::min<u64>(end, m_dev_blocks)); block-- > first;) {
        if (!IsDataBlock(block))
            SelectBlock(block, false);
    }
}

void PartitionScheme::DeselectionWalk() const
{
    u64 top = std::ranges::any_of(m_partitions, &Partition::IsUsed) ? m_dev_blocks : 0;
    for (u32 index = PartitionCount(); index-- > 0;) {
        // Each step goes down to the data of the partition before.
        u64 bottom = 0;
        if (index > 0)
            bottom = IsPartitionUsed(index - 1) ? std::min(top, m_partitions[index - 1].DataEnd()) : top;
        DeselectAllButData(bottom, top);
        CommitSelection();
        top = bottom;
    }
}

void PartitionScheme::SelectExactlyData() const
{
    SelectBlocks(0, m_dev_blocks, false);
    for (const Partition& partition : m_partitions) {
        if (!partition.IsUsed())
            continue;
        if (partition.start > m_dev_blocks)
            Fail(Error::BadSetting, "Partition Start Address is invalid value.");
        if (partition.DataEnd() > m_dev_blocks)
            Fail(Error::BadSetting, "Partition Length is invalid value.");
        SelectBlocks(partition.start, partition.DataEnd(), true);
    }
}

void PartitionScheme::MapBlocks()
{
    m_BlockMap.Clear();
    for (int dut : kDuts)
        MapPartitions(dut);
}

void PartitionScheme::MapPartitions(int dut, u32 first)
{
    for (u32 index = first; index < PartitionCount(); ++index) {
        if (IsPartitionUsed(index))
            MapPartition(dut, index);
    }
}

void PartitionScheme::MapPartition(int dut, u32 index)
{
    CheckRoom(dut, index);
    MapSkipping(dut, m_partitions[index], BadBlocks(dut));
}

u32 PartitionScheme::BadCount(int dut, u32 index) const
{
    return BadBlocks(dut).CountBetween(m_partitions[index].start, m_partitions[index].end);
}

bool PartitionScheme::CheckRoom(int dut, u32 index) const
{
    const bool fits = BadCount(dut, index) <= m_partitions[index].Room();
    if (!fits)
        RejectForRoom(dut, index);
    return fits;
}

void PartitionScheme::RejectForRoom(int dut, u32 index) const
{
    if (m_wording == Wording::Skt)
        Reject(dut, "Not enough blocks in partition %d on SKT %d \n", index, SocketOf(dut));
    else
        Reject(dut, "Not enough blocks in partition %d on DUT%d \n", index, SocketOf(dut));
}

void PartitionScheme::AssertInsideDevice(const Partition& partition) const
{
    Assert(partition.end < m_dev_blocks, "endPart<m_dev_blocks");
    Assert(static_cast<s32>(partition.start) >= 0, "logBlock>=0");
}

void PartitionScheme::MapSkipping(int dut, const Partition& partition, const BadBlockList& bad) const
{
    AssertInsideDevice(partition);
    GoodBlockWalk good(bad, partition.start);
    for (u32 block = partition.start; block <= partition.end; ++block)
        m_BlockMap.Set(dut, block + m_DataOffsetBlk, good.Take());
}

bool PartitionScheme::MapInPlace(int dut, u32 first, u32 last) const
{
    bool anyGood = false;
    for (u32 block = first; block <= last && block < m_dev_blocks; ++block) {
        const bool good = !BadBlocks(dut).IsBad(block);
        m_BlockMap.Set(dut, block + m_DataOffsetBlk, good ? block : kUnmapped);
        anyGood |= good;
    }
    return anyGood;
}

void PartitionScheme::WithholdUnmapped(u32 logical, DATA_MODE_E& mode, u8** data) const
{
    for (int dut : kDuts) {
        if (m_BlockMap.Get(dut, logical) == kUnmapped) {
            mode = DATA_MODE_SET;
            data[dut] = nullptr;
        }
    }
}

#include "schemes/partition/GroupedPartitionScheme.h"

/// Three groups of partitions: the first is written in place, the second in place by pairs, the third skips. In the
/// first two the data of a bad block, or of its pair, is dropped: the image holds copies enough.
class BBMgr_MBBS_MPF : public GroupedPartitionScheme {
public:
    using GroupedPartitionScheme::GroupedPartitionScheme;
    void Initialize() override;
    ~BBMgr_MBBS_MPF() override { dbgprintf("BBMgr_MBBS_MPF: dtor\n"); }

private:
    void MapBlocks() override;
    /// Stops at the first partition without a good unit of `width` blocks, and rejects the socket.
    void MapGroupInPlace(int dut, u32 first, u32 last, u32 width) const;
    /// Whether any unit is good. The last one ends with the partition.
    bool MapGoodUnits(int dut, const Partition& partition, u32 width) const;

    std::array<u32, 2> m_BbsLastPart = {}; ///< the last partition of the first and of the second group
};

void BBMgr_MBBS_MPF::Initialize()
{
    GroupedPartitionScheme::Initialize();
    ReadGroupedPartitions();
    for (u32 group = 0; group < m_BbsLastPart.size(); ++group)
        m_BbsLastPart[group] = std::min(ReadGroupBoundary(group), kMaxPartitions - 1);
    // The in-place groups would map blocks beyond the device; the skipping group has its assertion instead.
    for (u32 index = 0; index <= std::ranges::max(m_BbsLastPart); ++index) {
        if (IsPartitionUsed(index) && m_partitions[index].end >= m_dev_blocks)
            FailEndOutsideDevice();
    }
    DeselectionWalk();
    m_SpecialBBMark = Marks().WithUserMark();
}

void BBMgr_MBBS_MPF::MapBlocks()
{
    m_BlockMap.Clear();
    // With boundaries that do not increase a partition is in two groups, and the later one has the last word.
    for (int dut : kDuts) {
        MapGroupInPlace(dut, 0, m_BbsLastPart[0], 1);
        MapGroupInPlace(dut, m_BbsLastPart[0] + 1, m_BbsLastPart[1], 2);
        MapPartitions(dut, m_BbsLastPart[1] + 1);
    }
}

void BBMgr_MBBS_MPF::MapGroupInPlace(int dut, u32 first, u32 last, u32 width) const
{
    for (u32 index = first; index <= last; ++index) {
        if (IsPartitionUsed(index) && !MapGoodUnits(dut, m_partitions[index], width)) {
            RejectForRoom(dut, index);
            return;
        }
    }
}

bool BBMgr_MBBS_MPF::MapGoodUnits(int dut, const Partition& partition, u32 width) const
{
    bool anyGood = false;
    for (u32 first = partition.start; first <= partition.end; first += width) {
        const u32 last = std::min(first + width - 1, partition.end);
        if (BadBlocks(dut).CountBetween(first, last) == 0)
            anyGood |= MapInPlace(dut, first, last);
    }
    return anyGood;
}

BB_SCHEME(BBMgr_MBBS_MPF, 0xF3, "Multi bad block scheme multi partition style");

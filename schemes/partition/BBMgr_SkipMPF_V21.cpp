#include "schemes/partition/BBMgr_SkipMPF.h"

/// Places the logical blocks of a special range in pairs that stay neighbours, wherever the skipping has brought them.
/// The range counts only in a partition that contains all of it.
class BBMgr_SkipMPF_V21 : public BBMgr_SkipMPF {
public:
    using BBMgr_SkipMPF::BBMgr_SkipMPF;
    ~BBMgr_SkipMPF_V21() override { dbgprintf("BBMgr_SkipMPF_V21: dtor\n"); }

private:
    static constexpr u32 kDefaultRangeStart = 509;
    static constexpr u32 kDefaultRangeEnd = 3708;

    void ReadOwnParameters() override;
    void MapPartition(int dut, u32 index) override;

    u32 m_SpecialRangeStart = 0;
    u32 m_SpecialRangeEnd = 0;
};

void BBMgr_SkipMPF_V21::ReadOwnParameters()
{
    m_SpecialRangeStart = Optional("SWP: Special Range Start Block", kDefaultRangeStart);
    m_SpecialRangeEnd = Optional("SWP: Special Range End Block", kDefaultRangeEnd);
    if ((m_SpecialRangeEnd - m_SpecialRangeStart + 1) % 2 != 0)
        Fail(Error::BadSetting, "The special Range must have even number of blocks!");
}

void BBMgr_SkipMPF_V21::MapPartition(int dut, u32 index)
{
    const Partition& partition = m_partitions[index];
    const bool hasRoom = CheckRoom(dut, index);
    AssertInsideDevice(partition);

    const bool hasPairs = partition.start <= m_SpecialRangeStart && m_SpecialRangeEnd <= partition.end;
    bool overruns = false;
    GoodBlockWalk good(BadBlocks(dut), partition.start);
    for (u32 block = partition.start; block <= partition.end;) {
        const u32 width = hasPairs && block >= m_SpecialRangeStart && block <= m_SpecialRangeEnd ? 2 : 1;
        const u32 first = good.Take(width);
        for (u32 physical = first; physical < first + width; ++physical, ++block) {
            m_BlockMap.Set(dut, block, physical);
            overruns |= partition.HoldsData(block) && physical > partition.end;
        }
    }
    // The room check counts bad blocks, but not the good partners that are lost with them.
    if (hasRoom && overruns)
        RejectForRoom(dut, index);
}

BB_SCHEME(BBMgr_SkipMPF_V21, 0xD7, "Skip with Partition V21 style");

#include "schemes/partition/BBMgr_SkipMPF.h"

void BBMgr_SkipMPF::Initialize()
{
    constexpr u32 kMostPartitions = 28;

    PagePartitionScheme::Initialize();
    ReadOwnParameters();
    ReadPagePartitions(kMostPartitions);
    DeselectAllButData(0, m_dev_blocks);
    CommitSelection();
    m_SpecialBBMark = Marks().WithUserMark();
}

BBMgr_SkipMPF::~BBMgr_SkipMPF()
{
    dbgprintf("BBMgr_SkipMPF: dtor\n");
}

BB_SCHEME(BBMgr_SkipMPF, 0x42, "Skip with Partition style");

#include "schemes/partition/BBMgr_QualcommMPF.h"

void BBMgr_QualcommMPF::Initialize()
{
    PartitionScheme::Initialize();
    ReadPartitions();
    DeselectionWalk();
    m_SpecialBBMark = Marks().WithUserMark();
}

BBMgr_QualcommMPF::~BBMgr_QualcommMPF()
{
    dbgprintf("BBMgr_QualcommMPF: dtor\n");
}

BB_SCHEME(BBMgr_QualcommMPF, 0x1A, "Qualcomm Multiple Partition style");

/*
 * Sets up the scheme; the partitions are read before the selection that they replace.
 */
#include "schemes/partition/BBMgr_GenericMPF.h"

void BBMgr_GenericMPF::Initialize()
{
    PartitionScheme::Initialize();
    ReadPartitions();
    SelectExactlyData();
    CommitSelection();
    // Built for any page size, though HasSpecialBBmark announces it for small pages only.
    m_SpecialBBMark = Marks().SmallPage();
}

BBMgr_GenericMPF::~BBMgr_GenericMPF()
{
    dbgprintf("BBMgr_GenericMPF: dtor\n");
}

BB_SCHEME(BBMgr_GenericMPF, 0x74, "Generic Multiple Partition");

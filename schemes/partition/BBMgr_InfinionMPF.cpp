#include "schemes/partition/PartitionScheme.h"

/// Sixteen "IMP" partitions. On large pages the mark stands a second time from spare byte 52 on.
class BBMgr_InfinionMPF : public PartitionScheme {
public:
    using PartitionScheme::PartitionScheme;
    void Initialize() override;
    ~BBMgr_InfinionMPF() override { dbgprintf("BBMgr_InfinionMPF: dtor\n"); }
};

void BBMgr_InfinionMPF::Initialize()
{
    PartitionScheme::Initialize();
    ReadPartitions("IMP");
    DeselectionWalk();
    const MarkBuilder marks = Marks();
    if (m_page_size > kSmallPageWords)
        m_SpecialBBMark = marks.Fixed({0, 52, 53}, {0, 26, 27});
}

BB_SCHEME(BBMgr_InfinionMPF, 0x88, "Infinion Multiple Partitions style");

#include "schemes/partition/PartitionScheme.h"

/// Sixteen "QMP" partitions with the small-page mark on every device. What lies behind the data of partition 16 is
/// programmed too.
class BBMgr_Marvell : public PartitionScheme {
public:
    using PartitionScheme::PartitionScheme;
    void Initialize() override;
    ~BBMgr_Marvell() override { dbgprintf("BBMgr_Marvell: dtor\n"); }
};

void BBMgr_Marvell::Initialize()
{
    PartitionScheme::Initialize();
    ReadPartitions();
    if (const Partition& last = m_partitions.back(); last.IsUsed())
        DeselectAllButData(0, last.DataEnd());
    else if (std::ranges::any_of(m_partitions, &Partition::IsUsed))
        DeselectAllButData(0, m_dev_blocks);
    CommitSelection();
    m_SpecialBBMark = Marks().SmallPage();
}

BB_SCHEME(BBMgr_Marvell, 0x69, "Marvell File System");

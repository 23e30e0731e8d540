#include "schemes/partition/PagePartitionScheme.h"

/// Up to 16 "SMP" partitions. All of the first one, and the blocks outside every partition, stay selected.
class BBMgr_SkipMPF_No_OMAP : public PagePartitionScheme {
public:
    using PagePartitionScheme::PagePartitionScheme;
    void Initialize() override;
    ~BBMgr_SkipMPF_No_OMAP() override { dbgprintf("BBMgr_SkipMPF_No_OMAP: dtor\n"); }
};

void BBMgr_SkipMPF_No_OMAP::Initialize()
{
    PagePartitionScheme::Initialize();
    ReadPagePartitions(kMaxPartitions);
    DeselectTails(1);
    CommitSelection();
}

BB_SCHEME(BBMgr_SkipMPF_No_OMAP, 0x95, "Skip with Partition style");

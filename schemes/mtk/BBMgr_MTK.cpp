#include "schemes/mtk/MtkCodeFlagScheme.h"

/// One skip area for all code partitions, described by a partition table.
class BBMgr_MTK : public MtkCodeFlagScheme {
public:
    explicit BBMgr_MTK(const BB_SCHEME_PARAMS& params);
    void Initialize() override;
    ~BBMgr_MTK() override;

private:
    u32 ReadPartitionOptions(u32 index, Partition& partition) const override;
    void TraceLayout() const;
};

BBMgr_MTK::BBMgr_MTK(const BB_SCHEME_PARAMS& params) : MtkCodeFlagScheme(params)
{
    m_listCountBytes = 2;
    dbgprintf("BBMgr_MTK: ctor\n");
}

BBMgr_MTK::~BBMgr_MTK()
{
    dbgprintf("BBMgr_MTK: dtor\n");
}

void BBMgr_MTK::Initialize()
{
    MtkScheme::Initialize();
    ReadPartitions();
    TraceLayout();
    SelectLayout();
}

u32 BBMgr_MTK::ReadPartitionOptions(u32 index, Partition& partition) const
{
    const u32 flag = PartitionParameter(index, "MFlag");
    if (flag == kFlagBlockList)
        partition.attributes = Partition::kBlockList;
    return flag;
}

void BBMgr_MTK::TraceLayout() const
{
    const RegionArea area = m_regionArea.value_or(RegionArea{});
    dbgprintf("m_region_num = %d, m_logical_blk_num = %d, m_Codepart_num = %d\n", area.Regions(), area.dataBlocks,
              m_num_code_partitions);
    if (m_regionArea) {
        dbgprintf("nBlk = %d, m_FS_Start = %d\n", static_cast<u32>(CodeEnd()), m_FS_Start);
        dbgprintf("nBlk = %d, m_dev_blocks = %d\n", static_cast<u32>(MarkersEnd()), m_dev_blocks);
    }
}

BB_SCHEME(BBMgr_MTK, 0x63, "MTK File Trans format");

#include "schemes/mtk/MtkCodeFlagScheme.h"

/// The file-transfer layout with a choice of two spare codes, and with a super-block style in which partitions reserve
/// room to grow.
class BBMgr_MTK_FDM45 : public MtkCodeFlagScheme {
public:
    explicit BBMgr_MTK_FDM45(const BB_SCHEME_PARAMS& params);
    void Initialize() override;
    ~BBMgr_MTK_FDM45() override;

private:
    static constexpr u32 kFlagResource = 2;
    static constexpr u32 kFeatureTableStyle = 0x01;

    u32 ReadPartitionOptions(u32 index, Partition& partition) const override;
};

BBMgr_MTK_FDM45::BBMgr_MTK_FDM45(const BB_SCHEME_PARAMS& params) : MtkCodeFlagScheme(params)
{
    dbgprintf("BBMgr_MTK_FDM45: ctor\n");
}

BBMgr_MTK_FDM45::~BBMgr_MTK_FDM45()
{
    dbgprintf("BBMgr_MTK_FDM45: dtor\n");
}

void BBMgr_MTK_FDM45::Initialize()
{
    MtkScheme::Initialize();
    ReadPartitions();
    m_spareFormat.secondCode = Required("Version") == mtk::SpareFormat::kSecondCodeVersion;
    m_style = Required("Feature set") & kFeatureTableStyle ? Style::Table : Style::SuperBlock;
    SelectLayout();
}

u32 BBMgr_MTK_FDM45::ReadPartitionOptions(u32 index, Partition& partition) const
{
    const u32 flag = PartitionParameter(index, "MRFlag");
    if (flag == kFlagBlockList)
        partition.attributes = Partition::kBlockList;
    else if (flag == kFlagResource)
        partition.attributes = Partition::kResource;
    partition.reserve = PartitionParameter(index, "Max blocks");
    return partition.reserve;
}

BB_SCHEME(BBMgr_MTK_FDM45, 0x9D, "MTK NAND FDM 4.5");

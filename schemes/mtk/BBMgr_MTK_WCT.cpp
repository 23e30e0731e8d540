#include "schemes/mtk/MtkWctScheme.h"

/// The WCT layout whose code may end in a U-Image.
class BBMgr_MTK_WCT : public MtkWctScheme {
public:
    explicit BBMgr_MTK_WCT(const BB_SCHEME_PARAMS& params);
    ~BBMgr_MTK_WCT() override;

private:
    void FindUpdateImages() override;
    void TraceUnmapped(u32 logical, int dut) const override;
};

BBMgr_MTK_WCT::BBMgr_MTK_WCT(const BB_SCHEME_PARAMS& params)
    : MtkWctScheme(params, /*ignored*/ Partition::kRotated | Partition::kBImage)
{
    dbgprintf("BBMgr_MTK_WCT: ctor\n");
}

BBMgr_MTK_WCT::~BBMgr_MTK_WCT()
{
    dbgprintf("BBMgr_MTK_WCT: dtor\n");
}

void BBMgr_MTK_WCT::FindUpdateImages()
{
    if (!IsFormat5())
        return;
    // There are no B-Images here, so any U-Image before the last partition is refused.
    const u32 last = m_num_code_partitions - 1;
    mtk::CheckUpdateImages(CodePartitions(), last);
    if (m_partitions[last].Has(Partition::kUImage)) {
        m_uImage = last;
        m_describedEnd = last;
    }
}

void BBMgr_MTK_WCT::TraceUnmapped(u32 logical, int dut) const
{
    if (dut == 0)
        dbgprintf("unused %d blk has called\n", logical);
}

BB_SCHEME(BBMgr_MTK_WCT, 0xB2, "MTK WCT/SE2/CS5 Style");

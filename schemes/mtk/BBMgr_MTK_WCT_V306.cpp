#include "schemes/mtk/MtkWctScheme.h"

/// The WCT layout whose code may end in a B-Image, with a U-Image anywhere before it, and whose partitions may be
/// rotated. It keeps the debug channel quiet.
class BBMgr_MTK_WCT_V306 : public MtkWctScheme {
public:
    explicit BBMgr_MTK_WCT_V306(const BB_SCHEME_PARAMS& params) : MtkWctScheme(params, /*ignored*/ 0)
    {
        m_tracesRegions = false;
    }

private:
    void FindUpdateImages() override;
};

void BBMgr_MTK_WCT_V306::FindUpdateImages()
{
    const u32 last = m_num_code_partitions - 1;
    if (m_partitions[last].Has(Partition::kBImage))
        m_bImage = last;
    if (!IsFormat5())
        return;
    // A U-Image in the first or in the last place is an ordinary partition.
    if (const auto uImage = mtk::CheckUpdateImages(CodePartitions(), last); uImage > 0u)
        m_uImage = uImage;
    if (m_bImage)
        m_describedEnd = last;
}

BB_SCHEME(BBMgr_MTK_WCT_V306, 0xB9, "MTK WCT/SE2/CS5 Style V306");

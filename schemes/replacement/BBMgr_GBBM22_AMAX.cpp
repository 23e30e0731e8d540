#include "schemes/replacement/BBMgr_GBBM22_SMDImageFormat.h"

namespace {

/// Builds the control pages anew at the start of every pass over the image.
class BBMgr_GBBM22_AMAX : public BBMgr_GBBM22_SMDImageFormat {
public:
    using BBMgr_GBBM22_SMDImageFormat::BBMgr_GBBM22_SMDImageFormat;
    ~BBMgr_GBBM22_AMAX() override { dbgprintf("BBMgr_GBBM22_AMAX: dtor\n"); }

    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image) override
    {
        if (block == 0 && page == 0)
            PCBBufferGenerate();
        BBMgr_GBBM22_SMDImageFormat::PageDataGet(block, page, mode, data, image);
    }
};

} // namespace

BB_SCHEME(BBMgr_GBBM22_AMAX, 0x70, "AMAX GBBM v2.2");

#include "schemes/partition/BBMgr_HarmanMPF.h"

/// Does not program pages that are all 0xFF: an MLC page can be programmed only once. Verify still covers them.
class BBMgr_SkipMPF_MLC : public BBMgr_HarmanMPF {
public:
    using BBMgr_HarmanMPF::BBMgr_HarmanMPF;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image) override;
    ~BBMgr_SkipMPF_MLC() override { dbgprintf("BBMgr_SkipMPF_MLC: dtor\n"); }
};

void BBMgr_SkipMPF_MLC::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image)
{
    u8* source = ImagePage(block, page, image);
    if (*m_prog_api_p->CurrentOpGet() == OP_PROGRAM && IsErased({source, m_page_bytes})) {
        source = nullptr;
        dbgprintf("Page Skip on Blk = %d, Page = %d\n", block, page);
    }
    ServeAll(mode, data, source);
}

BB_SCHEME(BBMgr_SkipMPF_MLC, 0x99, "Multiple Parition Skip for MLC");

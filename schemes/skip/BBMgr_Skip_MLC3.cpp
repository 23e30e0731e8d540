#include "bbm/BBMgr_Skip.h"

namespace {

/// Skips bad blocks, and does not program a page that is all 0xFF. Verify still compares it.
class BBMgr_Skip_MLC3 : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    ~BBMgr_Skip_MLC3() override { dbgprintf("BBMgr_Skip_MLC3: dtor\n"); }

    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image) override;
};

void BBMgr_Skip_MLC3::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image)
{
    BBMgr_Skip::PageDataGet(block, page, mode, data, image);
    if (m_prog_api_p->CurrentOpGet()[0] == OP_PROGRAM && IsErased({data[0], m_page_bytes})) {
        ServeAll(mode, data, nullptr);
        dbgprintf("Page Skip on Blk = %d, Page = %d\n", block, page);
    }
}

} // namespace

BB_SCHEME(BBMgr_Skip_MLC3, 0x8B, "Skip bad blocks MLC3");

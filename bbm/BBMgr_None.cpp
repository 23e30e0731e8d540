#include "bbm/SchemeRecord.h"

namespace {

/// Writes the image block for block, bad or not, and never rejects a socket.
class BBMgr_None : public BadBlockMgr {
public:
    explicit BBMgr_None(const BB_SCHEME_PARAMS& params);
    ~BBMgr_None() override { dbgprintf("BBMgr_None: dtor\n"); }

    void BlockNumTranslate(u32 logical, u32* physical) override { std::fill_n(physical, MAX_SOCKET_NUM, logical); }
    u32 NumBlocksProgGet() override { return std::min(m_img_blocks, m_dev_blocks); }
    u32 NumBlocksReadGet() override { return m_img_blocks; }
    int BadBlocksReadNotify() override { return 0; }
};

BBMgr_None::BBMgr_None(const BB_SCHEME_PARAMS& params) : BadBlockMgr(params)
{
    constexpr u32 kMovedMarkOffset = 48;
    if (Optional("Bad Block Marker Offset") != 1u)
        return;
    if (m_page_size != 2048)
        Fail(Error::BadSetting, "Invalid setting for \"BB Marker Offset\"");
    m_bb_mark_offset = kMovedMarkOffset;
}

} // namespace

BB_SCHEME(BBMgr_None, 0x00, "None");

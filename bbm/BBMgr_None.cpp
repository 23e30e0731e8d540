#include "bbm/SchemeRecord.h"

namespace {

constexpr u32 kMovedMarkOffset = 48;

/// Writes the image block for block, bad or not, and never rejects a socket.
class BBMgr_None : public BadBlockMgr {
public:
    explicit BBMgr_None(const BB_SCHEME_PARAMS& params) : BadBlockMgr(params) { MoveMarkOnRequest(kMovedMarkOffset); }
    ~BBMgr_None() override { dbgprintf("BBMgr_None: dtor\n"); }

    void BlockNumTranslate(u32 logical, u32* physical) override { std::fill_n(physical, MAX_SOCKET_NUM, logical); }
    u32 NumBlocksProgGet() override { return std::min(m_img_blocks, m_dev_blocks); }
    u32 NumBlocksReadGet() override { return m_img_blocks; }
    int BadBlocksReadNotify() override { return 0; }
};

} // namespace

BB_SCHEME(BBMgr_None, 0x00, "None");

#include "bbm/BBMgr_Skip.h"

namespace {

/// Skips bad blocks and serves one logical block more than BBMgr_Skip, even where the image or the device has no
/// such block. Despite its name it computes no ECC.
class BBMgr_Skip_With_ReedSolomonECC : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;

    u32 NumBlocksProgGet() override { return BBMgr_Skip::NumBlocksProgGet() + 1; }

    /// Exchanges the two bytes of every 16-bit word.
    virtual void SwapBuff(u8* buffer, u32 length) { SwapPairs({buffer, length}); }
};

} // namespace

BB_SCHEME(BBMgr_Skip_With_ReedSolomonECC, 0xF2, "Skip With ReedSolomonECC");

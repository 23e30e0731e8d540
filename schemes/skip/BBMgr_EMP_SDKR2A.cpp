#include "bbm/BBMgr_Skip.h"
#include "schemes/skip/SkipSettings.h"

namespace {

/// Skips the blocks that are marked in the low bytes of all of spare words 0, 1 and 5. Blocks 0 and 1 must be good.
class BBMgr_EMP_SDKR2A : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    ~BBMgr_EMP_SDKR2A() override { dbgprintf("BBMgr_EMP_SDKR2A: dtor\n"); }

    void Initialize() override;
    int BadBlocksReadNotify() override;
};

constexpr u32 kMbbsBlock = 0;
constexpr u32 kIfbsBlock = 1;

void BBMgr_EMP_SDKR2A::Initialize()
{
    constexpr u32 kMarkPositions = 6;
    BBMgr_Skip::Initialize();
    RequireBusWidth(m_dev_word_size == 1 || Is16Bit());
    m_SpecialBBMark = SpecialBBMarkDescriptor(kMarkPositions, MARK_LOW_AND, {0, 1, 5});
}

int BBMgr_EMP_SDKR2A::BadBlocksReadNotify()
{
    if (const int stop = BBMgr_Skip::BadBlocksReadNotify())
        return stop;

    int stop = 0;
    for (int dut : kDuts) {
        for (u32 block : BadBlocks(dut).Between(kMbbsBlock, kIfbsBlock)) {
            Log(block == kMbbsBlock ? " MBBS block of DUT%d is bad\n" : " IFBS block of DUT%d is bad\n", dut + 1);
            // The report carries data 0, where that of Reject has 1.
            stop |= ReportRejected(dut, 0);
        }
    }
    return stop;
}

} // namespace

BB_SCHEME(BBMgr_EMP_SDKR2A, 0x92, "EMP File System for SDKR2A");

#include "bbm/BBMgr_Skip.h"
#include "schemes/skip/SkipSettings.h"

namespace {

/// Skips the blocks that are marked in spare byte 5. For 8-bit devices only.
class BBMgr_Magellan_Nav_Skip : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    ~BBMgr_Magellan_Nav_Skip() override { dbgprintf("BBMgr_Magellan_Nav_Skip: dtor\n"); }

    void Initialize() override;
};

void BBMgr_Magellan_Nav_Skip::Initialize()
{
    // The descriptor has 64 entries, of which the last is the end code.
    constexpr u32 kMarkPositions = 63;
    constexpr u32 kMarkByte = 5;
    RequireBusWidth(m_dev_word_size == 1);
    m_SpecialBBMark = SpecialBBMarkDescriptor(kMarkPositions, MARK_LOW_AND, {kMarkByte});
    m_SpecialBBMark.EndAt(kMarkPositions);
    BBMgr_Skip::Initialize();
}

} // namespace

BB_SCHEME(BBMgr_Magellan_Nav_Skip, 0x96, "Magellan Navigation large blocks");

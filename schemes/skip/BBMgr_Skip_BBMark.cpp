#include "bbm/BBMgr_Skip.h"
#include "schemes/skip/SkipSettings.h"

namespace {

/// Skips the blocks that are marked in all of spare words 0, 5 and one that the user names.
class BBMgr_Skip_BBMark : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    ~BBMgr_Skip_BBMark() override { dbgprintf("BBMgr_Skip_BBMark: dtor\n"); }

    void Initialize() override;
};

/// The descriptor has 32 entries, of which the last is the end code.
constexpr u32 kMarkPositions = 31;
constexpr u32 kSmallPageMark = 5;

/// The part of a 16-bit word that a value of "Bad Block Mark Masks" examines.
MarkCode CodeOfMasks(u32 masks)
{
    constexpr MarkCode kCodes[] = {MARK_WORD_AND, MARK_LOW_AND, MARK_HIGH_AND};
    return masks < std::size(kCodes) ? kCodes[masks] : MARK_IGNORE;
}

void BBMgr_Skip_BBMark::Initialize()
{
    BBMgr_Skip::Initialize();
    if (HasSpecialBBmark())
        return;

    constexpr const char* kOffset = "Bad Block Marker Offset";
    const u32 offset = Required(kOffset);
    const u32 masks = Optional("Bad Block Mark Masks", 0);
    NotAbove(kOffset, offset, kMarkPositions);
    RequireBusWidth(m_dev_word_size == 1 || Is16Bit());

    const MarkCode code = Is16Bit() ? CodeOfMasks(masks) : MARK_LOW_AND;
    m_SpecialBBMark = SpecialBBMarkDescriptor(kMarkPositions, code, {0, kSmallPageMark});
    // On a 16-bit bus words 1 to 4 are never examined.
    if (!Is16Bit() || offset > kSmallPageMark)
        m_SpecialBBMark.Set(offset, code);
    m_SpecialBBMark.EndAt(kMarkPositions);
}

} // namespace

BB_SCHEME(BBMgr_Skip_BBMark, 0x3C, "Skip with Specail Bad Block Mark");

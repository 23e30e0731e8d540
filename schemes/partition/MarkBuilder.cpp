#include "schemes/partition/MarkBuilder.h"

#include "bbm/Fields.h"

namespace {

// The values of "Bad Block Mark Masks".
constexpr u32 kLowByteOnly = 1;
constexpr u32 kHighByteOnly = 2;

} // namespace

MarkBuilder::MarkBuilder(FlashProgAPI& host, u32 wordBytes, u32 mainWords, u32 spareWords)
    : m_host(host), m_wordBytes(wordBytes), m_mainWords(mainWords), m_spareWords(spareWords)
{
    if (wordBytes != 1 && wordBytes != 2)
        Fail(Error::BadSetting, "device data width specified niether 16 nor 8!?");
}

SpecialBBMarkDescriptor MarkBuilder::Fixed(const Positions& on8Bit, const Positions& on16Bit) const
{
    return Build(m_wordBytes == 2 ? on16Bit : on8Bit, WholeWord());
}

SpecialBBMarkDescriptor MarkBuilder::WithUserMark(Positions positions) const
{
    const u32 valid = ReadParameter(m_host, "Special BB Mark Valid").value_or(0);
    const u32 offset = ReadParameter(m_host, "Bad Block Marker Offset").value_or(0);
    const u32 masks = ReadParameter(m_host, "Bad Block Mark Masks").value_or(0);

    MarkCode code = WholeWord();
    if (valid) {
        positions.push_back(offset);
        if (m_wordBytes == 2 && masks == kLowByteOnly)
            code = MARK_LOW_AND;
        if (m_wordBytes == 2 && masks == kHighByteOnly)
            code = MARK_HIGH_AND;
    }
    return Build(positions, code);
}

SpecialBBMarkDescriptor MarkBuilder::WithUserMark() const
{
    return WithUserMark(m_mainWords * m_wordBytes == kSectorBytes ? Positions{0, kSmallPageMark} : Positions{0});
}

SpecialBBMarkDescriptor MarkBuilder::Build(const Positions& positions, MarkCode code) const
{
    SpecialBBMarkDescriptor descriptor(m_spareWords);
    for (u32 position : positions) {
        if (!descriptor.Set(position, code))
            m_host.EvtLogPost(
                Format("Bad block mark position %u is outside the spare area and is not examined", position).c_str());
    }
    return descriptor;
}

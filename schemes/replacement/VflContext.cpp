#include "schemes/replacement/VflContext.h"

#include "ecc/Bch.h"

#include <algorithm>

namespace {

using enum VflLayout::AreaIndex;

constexpr u32 kSlotOffset = 140;
constexpr u32 kListOffset = 152;
constexpr u32 kBitmapOffset = 1752;
constexpr u32 kBitmapBytes = 256;
constexpr u32 kStatusOffset = 2008;
constexpr u32 kStatusBytes = 4;

constexpr u16 kBadReserveBlock = 0xFFFF;
constexpr u32 kBlocksPerGroup = 8;
constexpr u32 kBlocksPerStatus = 2;
constexpr u8 kStatusGood = 0;
constexpr u8 kStatusBad = 1;

/// The bad blocks from `first` up to, but not including, `end`.
std::span<const u32> BadIn(const BadBlockList& bad, u32 first, u32 end)
{
    return end ? bad.Between(first, end - 1) : std::span<const u32>();
}

} // namespace

bool VflContext::Build(u32 bank, const VflLayout& layout, const BadBlockList& bad)
{
    PageWriter(m_record).Fill(kErased, kBytes).At(kListOffset).Fill(0, 2 * kListEntries);

    const auto lowData = BadIn(bad, layout[kLowData].start, layout[kContext].start);
    const auto highData = BadIn(bad, layout[kHighData].start, layout.deviceBlocks);
    const u32 badCount = MarkBadReserveBlocks(layout, bad) + WriteStatus(layout, bad) +
                         static_cast<u32>(lowData.size() + highData.size());
    u32 next = 0;
    const bool lowFits = List(lowData, layout, next);
    const bool highFits = List(highData, layout, next);

    PageWriter record(m_record);
    record.Le32(bank);
    for (u32 i = 0; i < 10; ++i)
        record.Le16(layout[kHighData].start / layout.planeFactor + i);
    record.At(134).Le16(0);
    record.At(kSlotOffset).Le32((ContextBlock().value_or(0) + 3) % 4);
    record.Le16(badCount).Le16(0).Le16(0).Le16(DivideRoundingUp(badCount, layout.planeFactor));
    return lowFits && highFits;
}

/// Returns how many there are.
u32 VflContext::MarkBadReserveBlocks(const VflLayout& layout, const BadBlockList& bad)
{
    const auto blocks = BadIn(bad, layout[kReserve].start, layout[kHighData].start);
    for (u32 block : blocks)
        SetEntry(block - layout[kReserve].start, kBadReserveBlock);
    return static_cast<u32>(blocks.size());
}

/// Returns how many bad blocks it counted. With two planes only the first block of a pair is looked at; with one, the
/// second block's status replaces that of the first.
u32 VflContext::WriteStatus(const VflLayout& layout, const BadBlockList& bad)
{
    const u32 first = layout[kContext].start;
    const u32 described = std::min(layout[kReserve].start - first, kStatusBytes * kBlocksPerStatus);
    for (u32 i = 0; i < described; i += layout.planeFactor)
        PageWriter(m_record)
            .At(kStatusOffset + i / kBlocksPerStatus)
            .U8(bad.IsBad(first + i) ? kStatusBad : kStatusGood);

    const auto isLookedAt = [&](u32 block) { return (block - first) % layout.planeFactor == 0; };
    return static_cast<u32>(std::ranges::count_if(BadIn(bad, first, layout[kReserve].start), isLookedAt));
}

/// Entry i of the list names the block that block i of the reserve replaces. Blocks beyond the bank are listed too,
/// but nothing is stored in their replacements, so any entry will do for them.
bool VflContext::List(std::span<const u32> blocks, const VflLayout& layout, u32& next)
{
    bool fits = true;
    for (u32 block : blocks) {
        if (block <= layout[kHighData].end) {
            while (next < kListEntries && Entry(next) == kBadReserveBlock)
                ++next;
            fits = fits && next < layout.ReserveBlocks();
        }
        if (next < kListEntries)
            SetEntry(next++, block);
        if (const u32 group = block / kBlocksPerGroup; group / 8 < kBitmapBytes)
            m_record[kBitmapOffset + group / 8] &= static_cast<u8>(~(0x80 >> group % 8));
    }
    return fits;
}

u16 VflContext::Entry(u32 index) const
{
    return PageReader(m_record).At(kListOffset + 2 * index).Le16();
}

void VflContext::SetEntry(u32 index, u32 value)
{
    PageWriter(m_record).At(kListOffset + 2 * index).Le16(value);
}

std::optional<u32> VflContext::ReplacementOf(u32 block) const
{
    for (u32 index = 0; index < kListEntries; ++index)
        if (Entry(index) == block)
            return index;
    return std::nullopt;
}

std::optional<u32> VflContext::ContextBlock() const
{
    for (u32 index = 0; index < kStatusBytes; ++index)
        if (Status()[index] == kStatusGood)
            return index;
    return std::nullopt;
}

ConstBytes VflContext::Status() const
{
    return Slice(m_record, kStatusOffset, kStatusBytes);
}

namespace {

constexpr u8 kSpareHead[] = {0xFF, 0x00, 0xFF, 0xFF};
constexpr u32 kKindOffset = 8;
constexpr u32 kCodeFieldBytes = 8;

/// Where the sectors' codes begin in the spare area; pages of other sizes have none.
std::optional<u32> CodesOffset(u32 dataBytes)
{
    if (dataBytes == 2048)
        return 16;
    if (dataBytes == 4096)
        return 24;
    return std::nullopt;
}

/// The 53-bit code of a sector, left-aligned in its field.
std::array<u8, kCodeFieldBytes> enc_reg(ConstBytes sector)
{
    // The generator that corrects 4 bits, times x + 1.
    static const ecc::Bch encoder("3CF650C4FC8BFD", ecc::BitOrder::MsbFirst);
    std::array<u8, kCodeFieldBytes> field;
    std::copy_n(encoder.Encode(sector).begin(), field.size(), field.begin());
    return field;
}

} // namespace

u32 VflSpareBytes(u32 dataBytes)
{
    const auto codes = CodesOffset(dataBytes);
    return codes ? *codes + (dataBytes / kSectorBytes + 2) * kCodeFieldBytes : u32{sizeof kSpareHead};
}

void MakeSpareData(ConstBytes data, Bytes spare, VflPageKind kind)
{
    PageWriter writer(spare);
    writer.Bytes(kSpareHead);
    const auto codes = CodesOffset(static_cast<u32>(data.size()));
    if (!codes)
        return;

    writer.At(kKindOffset).U8(static_cast<u8>(kind)).At(*codes);
    for (u32 at = 0; at < data.size(); at += kSectorBytes)
        writer.Bytes(enc_reg(Slice(data, at, kSectorBytes)));

    // The spare area so far, without its head, is coded as a sector of its own; that code is stored twice.
    std::vector<u8> sector(kSectorBytes, kErased);
    PageWriter(sector).Bytes(Slice(spare, sizeof kSpareHead, writer.Position() - sizeof kSpareHead));
    const auto code = enc_reg(sector);
    writer.Bytes(code).Bytes(code);
}

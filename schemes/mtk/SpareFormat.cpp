/*
 * Computes Hamming codes over the main area and places them in the spare area of a generated page.
 * WriteTable and WriteMarker choose the layout, and `secondCode` chooses the coding; both end in a
 * loop over the coded sectors. Only the default code adds a checksum to the table layout or a
 * value to the marker layout.
 */
#include "schemes/mtk/SpareFormat.h"

#include "ecc/Hamming.h"

namespace mtk {
namespace {

// Each sector owns 16 spare bytes: 8 for the file system, then its codes.
constexpr u32 kSparePerSector = 16;
constexpr u32 kUserBytes = 8;
constexpr u32 kHalfSector = kSectorBytes / 2;

constexpr u32 kCodeBytes = 4;
constexpr u32 kLargeTableCodes = 44;
constexpr u32 kLargeMarkerValue = 4;
constexpr u32 kSmallMarkerValue = 12;

// Sector 1 of a large page has its code at 24 in the marker layout, beside its own user bytes, but
// at 48 in the table layout, where the codes are packed from 44 on.
u32 CodeOffset(bool largePage, bool marker, u32 sector)
{
    if (largePage)
        return marker ? sector * kSparePerSector + kUserBytes : kLargeTableCodes + sector * kCodeBytes;
    return marker ? 0 : kUserBytes;
}

/// The last word of the spare area is the sum of all before it.
void WriteChecksum(Bytes spare)
{
    PageReader words(spare);
    u32 sum = 0;
    // Starting at 1 leaves out the last word: 64 spare bytes give 31 words, and the sum goes to
    // offset 62.
    for (std::size_t word = 1; word < spare.size() / 2; ++word)
        sum += words.Le16();
    PageWriter(spare).At(spare.size() - 2).Le16(sum);
}

} // namespace

void GetECCVal(ConstBytes sector, Bytes code)
{
    const ecc::Hamming sum = ecc::HammingOf(Slice(sector, 0, kSectorBytes));
    // 512 bytes are 4096 bits, so a bit's position takes 12 bits; the smaller codes below use 11
    // and 6 likewise.
    PageWriter(code).Le16(sum.Even(12)).Le16(sum.odd);
}

void make_ecc_256_ECC2(Bytes code, ConstBytes data)
{
    // Bits 11 and 23 lie outside the two 11-bit halves and stay zero.
    constexpr u32 kInverted = 0x7FF7FF;
    const ecc::Hamming sum = ecc::HammingOf(Slice(data, 0, kHalfSector));
    PageWriter(code).Be((sum.Even(11) << 12 | sum.odd) ^ kInverted, 3);
}

void make_ecc_8_ECC2(Bytes code, ConstBytes data)
{
    constexpr u32 kInverted = 0x7F7F;
    const ecc::Hamming sum = ecc::HammingOf(Slice(data, 0, kUserBytes));
    // From the top: the overall parity in bit 14, the even half from bit 8, the odd half from bit
    // 0. Bit 6 is in neither half, so the inversion sets it.
    PageWriter(code).Be16((u32{sum.parity} << 14 | sum.Even(6) << 8 | sum.odd) ^ kInverted);
}

void SpareFormat::WriteTable(ConstBytes main, Bytes spare) const
{
    if (secondCode)
        SetSpareAreaValues_Ver2(main, spare, false);
    else
        SetSpareAreaValues(main, spare, false, std::nullopt);
}

void SpareFormat::WriteMarker(ConstBytes main, Bytes spare, std::optional<u32> value) const
{
    if (secondCode)
        SetSpareAreaValues_Ver2(main, spare, true);
    else
        SetSpareAreaValues(main, spare, true, value);
}

void SpareFormat::SetSpareAreaValues(ConstBytes main, Bytes spare, bool marker, std::optional<u32> value) const
{
    for (u32 sector = 0; sector < CodedSectors(marker); ++sector)
        GetECCVal(Slice(main, sector * kSectorBytes, kSectorBytes),
                  Slice(spare, CodeOffset(largePage, marker, sector), kCodeBytes));
    // The checksum covers the codes too, so it has to follow the loop.
    if (!marker)
        WriteChecksum(spare);
    else if (value)
        PageWriter(spare).At(largePage ? kLargeMarkerValue : kSmallMarkerValue).Le32(*value);
}

void SpareFormat::SetSpareAreaValues_Ver2(ConstBytes main, Bytes spare, bool marker) const
{
    for (u32 sector = 0; sector < CodedSectors(marker); ++sector) {
        const ConstBytes data = Slice(main, sector * kSectorBytes, kSectorBytes);
        const u32 own = sector * kSparePerSector;
        make_ecc_256_ECC2(Slice(spare, own + kUserBytes, 3), data.first(kHalfSector));
        make_ecc_256_ECC2(Slice(spare, own + kUserBytes + 3, 3), data.last(kHalfSector));
        // Covers the sector's first 8 spare bytes, which the caller must therefore have filled in
        // already.
        if (marker)
            make_ecc_8_ECC2(Slice(spare, own + kUserBytes + 6, 2), Slice(spare, own, kUserBytes));
    }
}

} // namespace mtk

#pragma once

#include "bbm/Fields.h"

#include <optional>

namespace mtk {

/// The default code: 4 bytes over 512.
void GetECCVal(ConstBytes sector, Bytes code);
/// The second code: 3 bytes over 256 of the main area, and 2 bytes over 8 of the spare area.
void make_ecc_256_ECC2(Bytes code, ConstBytes data);
void make_ecc_8_ECC2(Bytes code, ConstBytes data);

/// How the spare area of a generated page is filled in. Bytes that are no field keep their values.
///
/// There are two layouts: the marker layout for the pages that manage a file-system region, and the table layout for
/// all others.
struct SpareFormat {
    static constexpr u32 kLargePage = 2048;
    static constexpr u32 kSecondCodeVersion = 2; ///< how the user asks for the second code

    bool largePage = false; ///< any other page is coded as its first sector alone
    u32 markerSectors = 4;  ///< how much of a large page the marker layout codes
    bool secondCode = false;

    /// Whether the marker layout codes the page from spare byte 0, where a large-page device and a 16-bit one keep the
    /// bad-block mark.
    bool MarkerCodeLeadsSpare() const { return !largePage && !secondCode; }

    void WriteTable(ConstBytes main, Bytes spare) const;
    /// The second code has no room for `value`.
    void WriteMarker(ConstBytes main, Bytes spare, std::optional<u32> value) const;

private:
    u32 CodedSectors(bool marker) const { return !largePage ? 1 : marker ? markerSectors : kLargePage / kSectorBytes; }
    void SetSpareAreaValues(ConstBytes main, Bytes spare, bool marker, std::optional<u32> value) const;
    void SetSpareAreaValues_Ver2(ConstBytes main, Bytes spare, bool marker) const;
};

} // namespace mtk

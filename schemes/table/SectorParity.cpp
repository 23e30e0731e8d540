/*
 * Computes the parity bytes that go with a sector's data, by two Reed-Solomon codes and two BCH
 * codes. Repack converts between streams of bytes and of wider symbols, and the Reed-Solomon
 * functions use it to pack their check symbols. The nine-bit code alone works on inverted data and
 * inverts its parity again. The BCH functions pass bytes straight to an encoder;
 * bch_compute_checks takes its encoder from the record that initialize_BCH must have filled
 * before.
 */
#include "schemes/table/SectorParity.h"

#include "bbm/Fields.h"

#include <algorithm>

namespace {

/// Both Reed-Solomon codes correct this many symbols, and their generators' roots begin at alpha.
constexpr int kCorrectable = 4;
using ReedSolomon = ecc::ReedSolomon<2 * kCorrectable>;

constexpr u32 kNfcSymbolBits = 9;

/// Cuts a stream of `fromBits`-bit values, low bit first, into values of `toBits` bits, padded with zeros.
template <typename To>
std::vector<To> Repack(const auto& from, u32 fromBits, u32 toBits)
{
    const u32 bits = static_cast<u32>(from.size()) * fromBits;
    // Rounds up so that a partial last value is kept: 519 bytes are 4152 bits and give 462 symbols
    // of nine bits, the last with 3 data bits. The elements start at zero, which the OR below
    // relies on.
    std::vector<To> to(DivideRoundingUp(bits, toBits));
    for (u32 n = 0; n < bits; ++n)
        to[n / toBits] |= (from[n / fromBits] >> n % fromBits & 1) << n % toBits;
    return to;
}

u8 Inverted(u8 byte)
{
    return static_cast<u8>(~byte);
}

} // namespace

NfcParity NfcParityOf(std::span<const u8, kNfcMessageBytes> message)
{
    static constexpr ReedSolomon kCode({0x211}, 1);
    std::array<u8, kNfcMessageBytes + kNfcParityBytes> sector;
    // Inversion turns an erased message of 0xFF bytes into zeros. Their check symbols are zero,
    // and calc_spare inverts them back to 0xFF, as in an erased spare area.
    std::ranges::transform(message, sector.begin(), Inverted);
    const auto symbols = Repack<u16>(std::span(sector).first(kNfcMessageBytes), 8, kNfcSymbolBits);
    calc_spare(kCorrectable, kCode.Encode(symbols), sector);

    NfcParity parity;
    std::copy_n(sector.begin() + kNfcMessageBytes, parity.size(), parity.begin());
    return parity;
}

int calc_ecc(std::span<const u8, kNfcMessageBytes> message, std::span<u8, 16> spare)
{
    std::ranges::copy(NfcParityOf(message), spare.last<kNfcParityBytes>().begin());
    return 0;
}

void calc_spare(int correctable, std::span<const u16> checks, std::span<u8> sector)
{
    const auto used = Slice(checks, 0, 2 * correctable);
    // The symbols are reversed, so the highest degree goes out first. With `correctable` at 4,
    // eight symbols of nine bits fill exactly 9 bytes behind the message.
    const auto packed = Repack<u8>(std::vector(used.rbegin(), used.rend()), kNfcSymbolBits, 8);
    std::ranges::transform(packed, Slice(sector, kNfcMessageBytes, packed.size()).begin(), Inverted);
}

void calc_spare(bool suppressWrite, int correctable, std::span<const u16> checks, std::span<u8> sector)
{
    if (!suppressWrite)
        calc_spare(correctable, checks, sector);
}

std::array<u8, 10> ReedSolomonParity10(std::span<const u8, 512> sector)
{
    static constexpr BinaryGaloisField kField{{0x409}};
    static constexpr ReedSolomon kCode(kField, 1);
    std::array<u8, 10> parity;
    // The polynomial 0x409 has its highest bit at position 10, so eight check symbols make 80 bits
    // and fill the 10 bytes exactly. Nothing is inverted here.
    std::ranges::copy(Repack<u8>(kCode.Encode(sector), BinaryGaloisField::Order(kField.polynomial), 8), parity.begin());
    return parity;
}

int initialize_BCH(codeparams* code, decparams*)
{
    // Static because the record keeps a pointer to it after this function returns.
    static const ecc::Bch encoder(ecc::kBch13T8, ecc::BitOrder::MsbFirst);
    *code = {.fieldDegree = 13,
             .fieldOrder = 8191,
             .correctableBits = 8,
             .dataBits = 4096,
             .parityBits = 104,
             .codeBits = 4200,
             .dataBytes = 512,
             .parityBytes = 13,
             .codeBytes = 525,
             .encoder = &encoder};
    return 0;
}

void bch_compute_checks(const codeparams* code, const u8* data, u8* parity)
{
    std::copy_n(code->encoder->Encode({data, code->dataBytes}).begin(), code->parityBytes, parity);
}

void BCH_4bits_m13(const u8* data, u8* parity, int length, int parityLength)
{
    // Its field is built on 0x2E91, so this is not the generator of ecc::kBch13T4.
    static const ecc::Bch encoder("1381A10BDA2D8F", ecc::BitOrder::MsbFirst);
    const ecc::Bch::Parity remainder = encoder.Encode({data, static_cast<std::size_t>(length)});
    // The 52 parity bits take 7 bytes. A smaller parityLength cuts the tail off, and a larger one
    // is filled up with zeros.
    for (int i = 0; i < parityLength; ++i)
        parity[i] = i < std::ssize(remainder) ? remainder[i] : 0;
}

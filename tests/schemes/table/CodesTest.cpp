/*
 * Compares the code calculators of the table schemes with fixed byte strings, with no device or
 * job in between. The tests share nothing but Filled, which builds inputs as well as expected
 * buffers. Where a test also checks which bytes a calculator writes, the output buffer starts as
 * 0x5A or 0x11. The parities of the empty "Bbt0" and "1tbB" tables found here are the ones that
 * EmptyTable relies on for whole pages.
 */
#include "ecc/Hamming.h"
#include "schemes/table/SectorParity.h"
#include "schemes/table/TwoCopyTableScheme.h"
#include "tests/schemes/table/Target.h"

using namespace target;

namespace {

/// `size` bytes of `fill`, with `bytes` at `offset`.
Data Filled(u32 size, u8 fill, u32 offset = 0, const Data& bytes = {})
{
    // `offset` plus the number of bytes may not exceed `size`, because the copy does not grow the
    // buffer.
    Data data(size, fill);
    std::ranges::copy(bytes, data.begin() + offset);
    return data;
}

TEST(NfcParity, MatchesKnownSectorsAndLeavesTheFreeSpareBytes)
{
    const std::pair<Data, Data> cases[] = {
        {Filled(519, 0xFF, 512, BytesOf("Bbt0\x01")), {0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB}},
        {Filled(519, 0xFF, 512, BytesOf("1tbB\x01")), {0xC8, 0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35}},
        {Filled(519, 0xFF), Filled(9, 0xFF)},
        {Filled(519, 0x00), {0x0F, 0xBD, 0xB0, 0x78, 0xC0, 0x40, 0x41, 0xB5, 0x28}},
    };
    for (const auto& [message, parity] : cases) {
        // The nine parity bytes go to offsets 7 to 15, so the first seven must keep 0x5A. An
        // all-0xFF message gives all-0xFF parity, so an erased sector already carries parity that
        // fits.
        Data spare(16, 0x5A);
        EXPECT_EQ(calc_ecc(std::span(message).first<519>(), std::span(spare).first<16>()), 0);
        EXPECT_EQ(spare, Filled(16, 0x5A, 7, parity));
    }
}

TEST(NfcParity, CoversEveryBitOfTheLastByteAndNothingBehindIt)
{
    for (int bit = 0; bit < 8; ++bit) {
        // The message ends with byte 518, and bytes 519 to 527 hold the parity. A cleared bit
        // makes the sector unsound until parity over exactly those 519 bytes is written behind it.
        Data sector = Filled(528, 0xFF, 518, {u8(~(1 << bit)), 0x00});
        EXPECT_FALSE(IsSoundNfcSector(sector, 0));
        std::ranges::copy(NfcParityOf(std::span(sector).first<519>()), sector.begin() + 519);
        EXPECT_TRUE(IsSoundNfcSector(sector, 0)) << bit;
    }
}

TEST(NfcParity, IsPackedHighestSymbolFirstUnlessSuppressed)
{
    // Eight symbols of nine bits fill nine bytes, low bit first, and are stored inverted.
    // checks[7] = 0x100 sets bit 8 and checks[6] = 0x001 sets bit 9, so byte 1 is 0x03 and is
    // stored as 0xFC. checks[0] takes bits 63 to 71, which gives 0x7F and 0x00 at the end.
    const u16 checks[] = {0x1FF, 0, 0, 0, 0, 0, 0x001, 0x100};
    Data sector(528, 0x11);
    calc_spare(true, 4, checks, sector);
    EXPECT_EQ(sector, Filled(528, 0x11));
    calc_spare(false, 4, checks, sector);
    EXPECT_EQ(sector, Filled(528, 0x11, 519, {0xFF, 0xFC, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x00}));
}

TEST(TenBitParity, MatchesKnownSectors)
{
    // As table entries, 0xF3 in byte 1 is block 5 and 0xFC in byte 175 is block 700.
    Data twoBad = Filled(512, 0xFF, 1, {0xF3});
    twoBad[175] = 0xFC;
    const std::pair<Data, Data> cases[] = {
        {Filled(512, 0x00), Filled(10, 0)},
        {Filled(512, 0xFF), {0x3F, 0x27, 0x56, 0xF5, 0x29, 0xD8, 0x61, 0xD9, 0x9D, 0x14}},
        {twoBad, {0xF1, 0x70, 0x78, 0x60, 0x1D, 0x4D, 0x25, 0x72, 0x95, 0x9A}},
    };
    for (const auto& [sector, parity] : cases)
        EXPECT_THAT(ReedSolomonParity10(std::span(sector).first<512>()), testing::ElementsAreArray(parity));

    // A lone 1 in the last byte leaves the generator's coefficients.
    const auto generator = ReedSolomonParity10(std::span<const u8, 512>(Filled(512, 0, 511, {1})));
    EXPECT_THAT(Symbols({generator.begin(), generator.end()}, 10), ElementsAre(836, 587, 58, 928, 663, 323, 51, 510));
    // With 0x409, that is x^10 + x^3 + 1, exponents wrap at 1023. This is therefore alpha^36, the
    // product of alpha^1 to alpha^8, and it equals the first coefficient above.
    EXPECT_EQ(BinaryGaloisField{{0x409}}.AlphaFromIndex(1023 + 36), 836);
    // The value -1 counts as 32 set bits, the highest of which is bit 31.
    EXPECT_EQ(BinaryGaloisField::Order(-1), 31);
}

TEST(BchParity, MatchesKnownSectorsForEightBits)
{
    // The last two cases differ by one bit position, and the parity of {2} is that of {1} shifted
    // left by one: 0x15F9 becomes 0x2BF2.
    const std::pair<Data, Data> cases[] = {
        {Filled(512, 0x00), Filled(13, 0)},
        {Filled(512, 0xFF), {0x10, 0xAE, 0xD1, 0xF6, 0x12, 0x6C, 0x65, 0x3D, 0x68, 0x86, 0x1A, 0xDB, 0x4A}},
        {Filled(512, 0, 511, {1}), {0x15, 0xF9, 0x14, 0xE0, 0x7B, 0x0C, 0x13, 0x87, 0x41, 0xC5, 0xC4, 0xFB, 0x23}},
        {Filled(512, 0, 511, {2}), {0x2B, 0xF2, 0x29, 0xC0, 0xF6, 0x18, 0x27, 0x0E, 0x83, 0x8B, 0x89, 0xF6, 0x46}},
    };
    codeparams code;
    decparams decoder;
    ASSERT_EQ(initialize_BCH(&code, &decoder), 0);
    for (const auto& [sector, expected] : cases) {
        // Eight times 13 bits fill 13 bytes, so the fourteenth must stay 0x5A.
        Data parity(14, 0x5A);
        bch_compute_checks(&code, sector.data(), parity.data());
        EXPECT_EQ(parity, Filled(14, 0x5A, 0, expected));
    }
}

TEST(BchParity, MatchesKnownSectorsForFourBits)
{
    const std::pair<Data, Data> cases[] = {
        {Filled(512, 0x00), Filled(8, 0)},
        {Filled(512, 0xFF), {0xE6, 0xAB, 0xA8, 0xAE, 0x6F, 0x98, 0x90, 0x00}},
        {Filled(512, 0, 511, {1}), {0x38, 0x1A, 0x10, 0xBD, 0xA2, 0xD8, 0xF0, 0x00}},
    };
    for (const auto& [sector, expected] : cases) {
        // Four times 13 bits fill six and a half bytes. The rest is zero, and the 0x5A fill shows
        // that it is written and not just left alone.
        Data parity(8, 0x5A);
        BCH_4bits_m13(sector.data(), parity.data(), 512, 8);
        EXPECT_EQ(parity, expected);
    }
}

TEST(HammingCodes, MatchKnownSectorsAndSignatures)
{
    // The 24 bits are twelve inverted pairs of parities. A lone 1 at position 0 clears the lower
    // bit of each pair, hence 0xAAAAAA. Two cleared neighbours, bits 0 and 1 of a byte, cancel out
    // except in the pair for the lowest position bit, which is bits 16 and 17: 0xFCFFFF.
    EXPECT_EQ(ecc::make_ecc_512byte(Filled(512, 0xFF)), 0xFFFFFFu);
    EXPECT_EQ(ecc::make_ecc_512byte(Filled(512, 0x00, 0, {1})), 0xAAAAAAu);
    EXPECT_EQ(ecc::make_ecc_512byte(Filled(512, 0xFF, 1, {0xFC})), 0xFCFFFFu) << "block 4 bad";
    EXPECT_EQ(ecc::make_ecc_3byte(BytesOf("Bbt")), 0x01AA);
    EXPECT_EQ(ecc::make_ecc_3byte(BytesOf("1tb")), 0x030C);
}

TEST(CheckWord, MatchesKnownBlocks)
{
    // For a lone set bit the low eleven bits give its position: bit 7 of byte 255 is 255 * 8 + 7 =
    // 2047 = 0x7FF.
    const std::pair<Data, u16> cases[] = {
        {Filled(256, 0xFF), 0x0000},      {Filled(256, 0x00), 0x0000},      {Filled(256, 0, 0, {1}), 0xB000},
        {Filled(256, 0, 0, {2}), 0xA001}, {Filled(256, 0, 1, {1}), 0x3008}, {Filled(256, 0, 255, {0x80}), 0x07FF},
    };
    for (const auto& [block, expected] : cases) {
        Data word(2, 0x5A);
        TwoCopyTableScheme::NAND_m_Ecc1Calculate(block, word);
        EXPECT_EQ(word[1] << 8 | word[0], expected);
    }
}

} // namespace

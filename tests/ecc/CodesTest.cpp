/*
 * Pins the Hamming, CRC, BCH and Reed-Solomon encoders to fixed results for small inputs, so that
 * a change of bit order, start value or generator shows up at once.
 */
#include "ecc/Bch.h"
#include "ecc/Crc.h"
#include "ecc/Hamming.h"
#include "ecc/ReedSolomon.h"

#include <gtest/gtest.h>

using namespace ecc;
using Buffer = std::vector<std::uint8_t>;

TEST(Hamming, LocatesASingleBit)
{
    Buffer sector(512);
    sector[0] = 1;
    // A single set bit changes exactly one half of each parity pair, so each pair reads 01 or 10.
    EXPECT_EQ(HammingOf(sector, 3).Pairs({3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 1, 2}), 0x55555Au);
    sector[0] = 0;
    sector[1] = 2;
    EXPECT_EQ(make_ecc_512byte(sector), 0x69AAAAu);
    EXPECT_EQ(make_ecc_3byte(sector), 0x1A6);
}

TEST(Crc, GivesTheStandardCheckValues)
{
    const Buffer digits{'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(kCrc32(digits), 0xCBF43926u);
    EXPECT_EQ((Crc{16, 0x1021, BitOrder::MsbFirst, 0x1D0F, 0}(digits)), 0xE5CCu);
}

TEST(Bch, GivesKnownParities)
{
    // Four errors at 13 bits each need 52 parity bits, which fill 7 bytes with 4 bits left over.
    EXPECT_EQ(Bch(kBch13T4, BitOrder::LsbFirst).Encode(Buffer(520, 0xFF)),
              (Bch::Parity{0x26, 0x20, 0x98, 0x1B, 0x87, 0x6E, 0x0C}));
    EXPECT_EQ(Bch(kBch13T8, BitOrder::MsbFirst).Encode(Buffer(515, 0xFF)),
              (Bch::Parity{0x43, 0x83, 0xF9, 0xF6, 0x7B, 0xAA, 0xD5, 0xF9, 0xFF, 0xB1, 0xB4, 0x27, 0xC5}));
    Buffer page{'a', 'b', 'c'};
    page.resize(2080);
    const auto parity = Bch(kBch15T16, BitOrder::LsbFirst).Encode(page);
    EXPECT_EQ(parity.front(), 0x9B);
    EXPECT_EQ(parity.back(), 0x09);
}

TEST(ReedSolomon, TheMessageOneLeavesTheGenerator)
{
    // The leading zero leaves the register empty, so the 1 yields the generator's lower
    // coefficients, lowest degree first. The last one is the sum of the roots: 2 ^ 4 ^ ... ^ 256 =
    // 510.
    EXPECT_EQ(ReedSolomon<8>({0x211}, 1).Encode(Buffer{0, 1}),
              (ReedSolomon<8>::Symbols{197, 162, 381, 3, 158, 314, 429, 510}));
}

// A code word has the generator's roots as its own. The arithmetic here shares nothing with the encoders.

#include "bbm/SectorEcc.h"
#include "ecc/Bch.h"
#include "ecc/ReedSolomon.h"

#include <gmock/gmock.h>

#include <bit>
#include <random>

namespace {

/// The polynomial, highest degree first, at alpha^exponent.
u32 Evaluate(const std::vector<u32>& coefficients, u32 field, u32 exponent)
{
    // Horner's rule: the value is multiplied by alpha^exponent, one doubling at a time, before
    // each coefficient is added by XOR. A doubling that reaches the field polynomial's top bit is
    // reduced: with 0x211, 0x100 becomes 0x200 ^ 0x211 = 0x11. Exponent 0 just sums the
    // coefficients.
    u32 value = 0;
    for (u32 coefficient : coefficients) {
        for (u32 step = 0; step < exponent; ++step)
            value = value << 1 & std::bit_floor(field) ? value << 1 ^ field : value << 1;
        value ^= coefficient;
    }
    return value;
}

std::vector<u8> Noise(std::size_t bytes)
{
    // The fixed seed gives the same bytes in each run, so a failure can be repeated.
    std::mt19937 random(1);
    std::vector<u8> noise(bytes);
    for (u8& byte : noise)
        byte = static_cast<u8>(random());
    return noise;
}

TEST(Bch, CodeWordsHaveNoSyndrome)
{
    const std::tuple<std::string_view, u32, u32> codes[] = {
        {ecc::kBch13T4, 0x201B, 4}, {ecc::kBch13T8, 0x201B, 8}, {ecc::kBch15T16, 0x8003, 16}};
    for (auto [generator, field, errors] : codes) {
        for (auto order : {ecc::BitOrder::MsbFirst, ecc::BitOrder::LsbFirst}) {
            std::vector<u8> word = Noise(520);
            const auto parity = ecc::Bch(generator, order).Encode(word);
            word.insert(word.end(), parity.begin(), parity.end());
            // The field's degree is its bit width less one, 13 for 0x201B. Counting bits rather
            // than bytes leaves out the padding: 4160 + 52 bits for four errors, although the word
            // has 527 bytes.
            std::vector<u32> bits(520 * 8 + errors * (std::bit_width(field) - 1));
            for (std::size_t i = 0; i < bits.size(); ++i)
                bits[i] = word[i / 8] >> (order == ecc::BitOrder::MsbFirst ? 7 - i % 8 : i % 8) & 1;
            // A BCH code for t errors has alpha^1 to alpha^2t among its roots.
            for (u32 root = 1; root <= 2 * errors; ++root)
                EXPECT_EQ(Evaluate(bits, field, root), 0u) << generator << " root " << root;
        }
    }
}

TEST(ReedSolomon, CodeWordsHaveNoSyndrome)
{
    for (auto [field, firstRoot] : {std::pair{0x211u, 1u}, {0x409u, 1u}, {0x409u, 0u}}) {
        const std::vector<u8> message = Noise(462);
        const auto checks = ecc::ReedSolomon<8>({field}, firstRoot).Encode(message);
        std::vector<u32> word(message.begin(), message.end());
        // Encode returns the checks lowest degree first, while Evaluate wants the highest first,
        // hence the reversed order.
        word.insert(word.end(), checks.rbegin(), checks.rend());
        for (u32 root = firstRoot; root < firstRoot + 8; ++root)
            EXPECT_EQ(Evaluate(word, field, root), 0u) << field << " root " << root;
    }
}

TEST(SectorEcc, CoversTheLastBitAndEachBitLane)
{
    std::array<u8, 512> sector = {};
    // This is bit 4095, whose twelve address bits are all one.
    sector[511] = 0x80;
    EXPECT_THAT(make_ecc_512(sector), testing::ElementsAre(0xA5, 0xAA, 0xAA));

    // Bit 15 of the last word: the last bit of the odd lane.
    std::array<u8, 6> lanes;
    // The even lane has no set bit, so its three bytes stay 0xFF.
    EccGen_IMI6B(sector, lanes);
    EXPECT_THAT(lanes, testing::ElementsAre(0x55, 0x55, 0x57, 0xFF, 0xFF, 0xFF));
}

} // namespace

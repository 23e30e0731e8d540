#pragma once

// How the targets read and check their tables. Nothing here shares code with the schemes.

#include "tests/schemes/table/Layouts.h"

namespace target {

using namespace table_layouts;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Not;
using Data = std::vector<u8>;
using Blocks = std::vector<u32>;

inline Job NewJob(u32 id, sim::Geometry geometry = kLittle, std::optional<u32> blocks = {})
{
    Job job(id);
    geometry.blocks = blocks.value_or(geometry.blocks);
    job.Geometry(geometry);
    return job;
}

inline Data Cut(const Data& bytes, u32 offset, u32 count)
{
    return {bytes.begin() + offset, bytes.begin() + offset + count};
}

inline Data Swapped(Data bytes)
{
    for (std::size_t i = 0; i < bytes.size(); i += 2)
        std::swap(bytes[i], bytes[i + 1]);
    return bytes;
}

/// The blocks whose two bits are not 11 in `count` bytes of table, the first of which is that of block `first`.
inline Blocks BadIn(const Data& page, u32 offset, u32 count, u32 first = 0)
{
    Blocks bad;
    for (u32 entry = 0; entry < 4 * count; ++entry) {
        const int bits = page[offset + entry / 4] >> entry % 4 * 2 & 3;
        EXPECT_TRUE(bits == 0 || bits == 3) << "entry " << entry;
        if (bits != 3)
            bad.push_back(first + entry);
    }
    return bad;
}

/// Whether alpha^1 to alpha^`roots` are roots of the word, given highest degree first, in the field of `polynomial`.
inline bool IsCodeWord(const std::vector<u32>& word, u32 polynomial, u32 roots)
{
    for (u32 root = 1; root <= roots; ++root) {
        u32 sum = 0;
        for (u32 symbol : word) {
            for (u32 n = 0; n < root; ++n)
                sum = std::min(sum << 1, sum << 1 ^ polynomial);
            sum ^= symbol;
        }
        if (sum != 0)
            return false;
    }
    return true;
}

/// The bytes as a stream of symbols, low bit first.
inline std::vector<u32> Symbols(const Data& bytes, u32 width, u8 invert = 0)
{
    std::vector<u32> symbols((8 * bytes.size() + width - 1) / width);
    for (u32 bit = 0; bit < 8 * bytes.size(); ++bit)
        symbols[bit / width] |= ((bytes[bit / 8] ^ invert) >> bit % 8 & 1) << bit % width;
    return symbols;
}

/// A 528-byte sector under the 9-bit Reed-Solomon code.
inline bool IsSoundNfcSector(const Data& page, u32 sector)
{
    std::vector<u32> word = Symbols(Cut(page, 528 * sector, 519), 9, 0xFF);
    for (u32 check : Symbols(Cut(page, 528 * sector + 519, 9), 9, 0xFF))
        word.push_back(check);
    return IsCodeWord(word, 0x211, 8);
}

/// One under the 10-bit code.
inline bool IsSoundMixedSector(const Data& page, u32 sector)
{
    std::vector<u32> word = Symbols(Cut(page, 528 * sector, 512), 8);
    const std::vector<u32> checks = Symbols(Cut(page, 528 * sector + 518, 10), 10);
    word.insert(word.end(), checks.rbegin(), checks.rend());
    return IsCodeWord(word, 0x409, 8);
}

/// A plain 512-byte sector under a BCH code over GF(2^13).
inline bool IsSoundBchSector(const Data& page, u32 sector, u32 parityAt, u32 polynomial, u32 correctable)
{
    std::vector<u32> word;
    for (u32 bit = 0; bit < 4096 + 13 * correctable; ++bit)
        word.push_back(page[bit < 4096 ? 512 * sector + bit / 8 : parityAt + bit / 8 - 512] >> (7 - bit % 8) & 1);
    return IsCodeWord(word, polynomial, 2 * correctable);
}

/// The parity of the data bits whose position, 8 * byte + bit, has `value` in bit `field`.
inline u32 LineParity(const Data& data, u32 field, u32 value)
{
    u32 parity = 0;
    for (u32 position = 0; position < 8 * data.size(); ++position)
        parity ^= (position >> field & 1) == value ? data[position / 8] >> position % 8 & 1 : 0;
    return parity;
}

/// Erases and programs the devices once more, taking their bad blocks from the scheme's own scan alone.
inline testing::AssertionResult Reprogram(Job& job)
{
    return job.Parameter("bad block detection", 1).Run({Operation::Erase, Operation::Program, Operation::Verify});
}

/// Whether the last read has delivered that block of the image.
inline bool ReadsBack(Job& job, u32 block)
{
    const u32 bytes = job.Geometry().BlockBytes();
    return Cut(job.ReadBack(), block * bytes, bytes) == Cut(job.Image(), block * bytes, bytes);
}

} // namespace target

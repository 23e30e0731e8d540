#pragma once

// Small well-formed images for the MTK schemes, with the parameters that go with them.

#include "tests/support/Job.h"

namespace layouts {

/// Room for two regions of format 4, and for everything else.
constexpr sim::Geometry kTwoRegionDevice = {.blocks = 560, .pagesPerBlock = 16};
constexpr sim::Geometry kLittleDevice = {.blocks = 128, .pagesPerBlock = 16};
constexpr u32 kNone = 0xFFFFFFFF;

struct Part {
    u32 start;
    u32 size;
    u32 flags = 0;
    u32 reserve = 0;
};

inline u32 OffsetOf(const Job& job, u32 block, u32 page = 0)
{
    return block * job.Geometry().BlockBytes() + page * job.Geometry().PageBytes();
}

/// Little-endian words at an image offset; `skipSpare` goes round the spare areas.
inline void PutWords(Job& job, u32 offset, const std::vector<u32>& words, bool skipSpare = false)
{
    const sim::Geometry& device = job.Geometry();
    for (u32 word : words) {
        if (skipSpare && offset % device.PageBytes() == device.MainBytes())
            offset += device.SpareBytes();
        for (u32 shift = 0; shift < 32; shift += 8, ++offset) {
            const auto page =
                job.ImagePage(offset / device.BlockBytes(), offset % device.BlockBytes() / device.PageBytes());
            page[offset % device.PageBytes()] = static_cast<u8>(word >> shift);
        }
    }
}

inline void SetPartition(Job& job, u32 number, const std::vector<std::pair<std::string, u32>>& fields)
{
    for (const auto& [field, value] : fields)
        job.Parameter("MTK Partition " + std::to_string(number) + " " + field, value);
}

/// Schemes 0x63 and 0x9D. Code in blocks 0 to 10, and from block 16 on two regions with six data blocks.
inline void CodeFlagLayout(Job& job, bool fdm45 = false)
{
    const std::vector<Part> code = {{0, 3}, {3, 2}, {5, 4, 1}, {9, 2}};
    constexpr u32 kDataBlocks = 6;
    for (u32 index = 0; index < 16; ++index) {
        const bool fileSystem = index == code.size();
        const Part part = index < code.size() ? code[index] : fileSystem ? Part{16, 512} : Part{kNone, 0};
        SetPartition(job, index + 1, {{"Start", part.start}, {"Size", part.size}, {"CodeFlag", index < code.size()}});
        if (fdm45)
            SetPartition(job, index + 1, {{"MRFlag", part.flags}, {"Max blocks", fileSystem ? kDataBlocks : 0}});
        else
            SetPartition(job, index + 1, {{"MFlag", fileSystem ? kDataBlocks : part.flags}});
    }
    if (fdm45)
        job.Parameters({{"Version", 1}, {"Feature set", 0}});
    job.PatternBlocks(24);
    PutWords(job, OffsetOf(job, 24), {0, 1, 2, 243, 244, 300});
}

inline void SetWctPartitions(Job& job, const std::vector<Part>& parts)
{
    job.Parameter("Max Partitions", static_cast<u32>(parts.size()));
    for (u32 index = 0; const Part& part : parts)
        SetPartition(
            job, index++,
            {{"Start", part.start}, {"Size", part.size}, {"Attribute", part.flags}, {"Max Blks", part.reserve}});
}

/// Schemes 0xB2 and 0xB9, variants 2 and 3. Code in blocks 2 to 11; data blocks 14 to 16 go to regions from block 32
/// on.
inline void Format4Layout(Job& job, u32 variant)
{
    job.Parameters({{"FMD Version", 0x400},
                    {"ECC Version", 1},
                    {"Feature set", variant},
                    {"Map Table Offset", OffsetOf(job, 1, 1)},
                    {"FielSystem Start Block", 14},
                    {"FielSystem Start Physical Block", 32},
                    {"FileSystem Physical number of Blocks", 512}});
    SetWctPartitions(job, {{2, 2}, {4, 1}, {5, 3, 0x01, 6}, {8, 2, 0x01}, {10, 2, 0x02}});
    job.PatternBlocks(19);
    PutWords(job, OffsetOf(job, 1, 1), {3, 0, 1, 250});
}

/// The physical blocks for code: position n is block n up to 3, and block n + 10 from there on.
inline std::vector<u32> CountedBlockList()
{
    std::vector<u32> list = {40};
    for (u32 position = 0; position < 40; ++position)
        list.push_back(position < 4 ? position : position + 10);
    return list;
}

/// One lead block, the table, and four data blocks. Its twelve entries name the blocks from `physical` on, in two
/// groups by turns; they are reserved from entry 4 on.
inline void PutRegion(Job& job, u32 block, u32 physical, u32 tableBytes = 2100)
{
    std::vector<u32> words = {1, 2, 12, 4, 0, 4, 0, tableBytes, 0, 0, 0, 0};
    for (u32 entry = 0; entry < 12; ++entry)
        words.push_back((physical + entry) << 8 | entry % 2);
    PutWords(job, OffsetOf(job, block), words);
}

/// Blocks 16 to 27: two regions, on physical blocks from 60 and from 80 on.
inline void PutDisk(Job& job)
{
    PutRegion(job, 16, 60);
    PutRegion(job, 22, 80);
}

/// Schemes 0xB2 and 0xB9, variant 1. The block table and the extended header both cross into a second page.
inline void Format5Layout(Job& job)
{
    const u32 mainBytes = job.Geometry().MainBytes();
    job.Parameters({{"FMD Version", 0x500},
                    {"ECC Version", 1},
                    {"Feature set", 1},
                    {"Map Table Offset", mainBytes - 28},
                    {"Ex-Header Block", 5 << 16 | 4},
                    {"Ex-Header Addr", mainBytes - 64}});
    SetWctPartitions(job, {{2, 2}, {4, 2}, {6, 1}, {7, 2, 0x01, 4}, {9, 3, 0x01}, {12, 2}, {14, 1}, {16, 12, 0x04}});
    job.PatternBlocks(28);
    PutWords(job, mainBytes - 28, CountedBlockList(), /*skipSpare*/ true);
    PutDisk(job);
}

/// Scheme 0xE8.
struct ImFile {
    std::vector<Part> boot = {{1, 2, 0, 4}, {3, 2}};
    std::vector<Part> images = {{5, 3}, {8, 4, 0x40, 6}, {12, 2, 0x21}, {14, 1, 0x10}, {15, 1, 0x80}, {16, 12, 0x04}};
    std::vector<u32> control = CountedBlockList();

    /// The image table crosses into a second page, and the control list's size is the last word of its page.
    void WriteTo(Job& job) const
    {
        const sim::Geometry& device = job.Geometry();
        const u32 bootAt = 64;
        const u32 imagesAt = device.MainBytes() - 16;
        const u32 controlAt = OffsetOf(job, 0, 2) + device.MainBytes() - 4;
        const auto counts = static_cast<u32>(images.size() << 16 | boot.size());
        job.Parameter("Check BB Marker In DataFile", 0).PatternBlocks(28);
        PutWords(job, 0,
                 {device.pagesPerBlock * device.MainBytes() / 1024 << 16 | device.MainBytes(), 0, device.busBits,
                  3 << 16 | 0x500, 1, 0, 0, 0, bootAt, imagesAt, controlAt, counts});
        PutWords(job, bootAt, Table(boot));
        PutWords(job, imagesAt, Table(images), /*skipSpare*/ true);
        PutWords(job, controlAt, control, /*skipSpare*/ true);
        PutDisk(job);
    }

    static std::vector<u32> Table(const std::vector<Part>& parts)
    {
        std::vector<u32> words;
        for (const Part& part : parts)
            words.insert(words.end(), {part.start, part.size, part.flags, part.reserve});
        return words;
    }
};

} // namespace layouts

#pragma once

// The devices as an MTK target reads them. The codes are worked out bit by bit.

#include "tests/schemes/mtk/Layouts.h"

#include <algorithm>
#include <numeric>

using namespace layouts;
using testing::ElementsAre;
using testing::ElementsAreArray;

using Page = std::vector<u8>;

/// `count` little-endian numbers of `width` bytes, `stride` bytes apart.
inline std::vector<u32> Words(std::span<const u8> page, u32 offset, u32 count, u32 stride = 4, u32 width = 4)
{
    std::vector<u32> words(count);
    for (u32 word = 0; word < count; ++word) {
        for (u32 byte = 0; byte < width; ++byte)
            words[word] |= u32{page[offset + word * stride + byte]} << 8 * byte;
    }
    return words;
}

inline u32 Sum(const std::vector<u32>& words)
{
    return std::accumulate(words.begin(), words.end(), 0u);
}

inline Page FromImage(Job& job, u32 block, u32 page)
{
    const auto bytes = job.ImagePage(block, page);
    return {bytes.begin(), bytes.end()};
}

/// `page` with little-endian numbers written into it.
inline Page With(Page page, u32 offset, const std::vector<u32>& words, u32 width = 4)
{
    for (u32 word : words) {
        for (u32 byte = 0; byte < width; ++byte)
            page[offset++] = static_cast<u8>(word >> 8 * byte);
    }
    return page;
}

inline Page Swapped(Page bytes)
{
    for (std::size_t at = 0; at < bytes.size(); at += 2)
        std::swap(bytes[at], bytes[at + 1]);
    return bytes;
}

/// Where the socket has `count` logical blocks, found by a sector that no scheme patches; kNone for nowhere.
inline std::vector<u32> Placement(Job& job, int dut, u32 first, u32 count)
{
    constexpr u32 kPlainPage = 7;
    std::vector<u32> physical(count, kNone);
    for (u32 block : job.ProgrammedBlocks(dut)) {
        const Page page = job.Page(dut, block, kPlainPage);
        for (u32 index = 0; index < count; ++index) {
            if (std::equal(page.begin(), page.begin() + 512, job.ImagePage(first + index, kPlainPage).begin()))
                physical[index] = block;
        }
    }
    return physical;
}

/// The XOR of the addresses of all set bits, each complemented by `mask` first.
inline u32 AddressSum(const Page& page, u32 offset, u32 bytes, u32 mask = 0)
{
    u32 sum = 0;
    for (u32 bit = 0; bit < bytes * 8; ++bit) {
        if (page[offset + bit / 8] >> bit % 8 & 1)
            sum ^= bit ^ mask;
    }
    return sum;
}

/// `page` with the default code of its first sectors at these page offsets.
inline Page WithCodes(Page page, const std::vector<u32>& offsets)
{
    for (u32 sector = 0; u32 offset : offsets) {
        page = With(page, offset, {AddressSum(page, sector, 512, 0xFFF), AddressSum(page, sector, 512)}, 2);
        sector += 512;
    }
    return page;
}

/// `page` with the table layout of the default code.
inline Page AsTable(Page page, u32 mainBytes = 2048, const std::vector<u32>& codes = {2092, 2096, 2100, 2104})
{
    page = WithCodes(page, codes);
    const auto end = static_cast<u32>(page.size() - 2);
    return With(page, end, {Sum(Words(page, mainBytes, (end - mainBytes) / 2, 2, 2))}, 2);
}

/// A space page with these words from byte 4 on, zeros behind them, both slots, and its checksum.
inline Page AsSpacePage(Page page, const std::vector<u32>& words,
                        const std::vector<u32>& slots = {kNone, kNone, kNone, kNone})
{
    page = With(With(With(page, 4, std::vector<u32>(66, 0)), 4, words), 128, slots);
    return AsTable(With(page, 268, {Sum(Words(page, 0, 67))}));
}

/// Runs a layout on an 8-bit and on a 16-bit bus: with the image's byte pairs exchanged, so must the devices' be.
inline void ExpectSwappedOnAWideBus(u32 scheme, sim::Geometry device, const std::function<void(Job&)>& layout)
{
    Job narrow(scheme);
    layout(narrow.Geometry(device));
    ASSERT_TRUE(narrow.Program());

    device.mainWords /= 2;
    device.spareWords /= 2;
    device.busBits = 16;
    Job wide(scheme);
    layout(wide.Geometry(device));
    // All but an IM file's header, which names the bus.
    std::copy(narrow.Image().begin() + 48, narrow.Image().end(), wide.Image().begin() + 48);
    wide.Image(Swapped(wide.Image()));
    ASSERT_TRUE(wide.ProgramAndVerify());

    ASSERT_EQ(wide.ProgrammedBlocks(Dut1), narrow.ProgrammedBlocks(Dut1));
    for (u32 block : narrow.ProgrammedBlocks(Dut1)) {
        for (u32 page = 0; page < device.pagesPerBlock; ++page)
            ASSERT_EQ(Swapped(wide.Page(Dut1, block, page)), narrow.Page(Dut1, block, page)) << block << "/" << page;
    }
}

/// A change to a sound job, and a part of the text that it must lead to.
struct Flaw {
    std::string text;
    std::function<void(Job&)> plant;
};

inline auto Setting(std::string name, u32 value)
{
    return [=](Job& job) { job.Parameter(name, value); };
}

inline void ExpectRefused(const std::function<Job()>& soundJob, const std::vector<Flaw>& flaws)
{
    for (const Flaw& flaw : flaws) {
        Job job = soundJob();
        flaw.plant(job);
        EXPECT_FALSE(job.PowerCycle()) << flaw.text;
        EXPECT_THAT(job, EndedWithError(553, flaw.text));
    }
}

/// Each flaw must cost Dut3, socket 2, and no other.
inline void ExpectDut3Rejected(const std::function<Job()>& soundJob, const std::vector<Flaw>& flaws)
{
    for (const Flaw& flaw : flaws) {
        SCOPED_TRACE(flaw.text);
        Job job = soundJob();
        flaw.plant(job.Sockets({Dut1, Dut3}));
        EXPECT_FALSE(job.ProgramAndVerify());
        EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut3));
        EXPECT_TRUE(job.Rejected(Dut3));
        EXPECT_THAT(job, Logged(flaw.text));
    }
}

inline auto Dut3Bad(std::vector<u32> blocks)
{
    return [=](Job& job) { job.BadBlocks(Dut3, blocks); };
}

// What a read of a written device gives back.

#include "tests/schemes/bootrom/Reference.h"

using namespace testing;

namespace {

constexpr const char* kMarkCheck = "Check BB Marker In DataFile";

/// The blocks from `first` to `end` that the copy does not give back as the image has them, main and spare areas.
std::vector<u32> MisreadBlocks(Job& job, u32 first, u32 end)
{
    const std::size_t bytes = job.Geometry().BlockBytes();
    const auto block = [&](const std::vector<u8>& all, u32 number) {
        return std::span(all).subspan(number * bytes, bytes);
    };
    std::vector<u32> misread;
    for (u32 number = first; number < end; ++number)
        if (!std::ranges::equal(block(job.Image(), number), block(job.ReadBack(), number)))
            misread.push_back(number);
    return misread;
}

TEST(BlockMap33, AWideDeviceReadsBackAsProgrammedThoughItsMapReadsAsBad)
{
    // The tag's 0x0F stands in the mark word of the map's page. A limit of 12 in 512 blocks withholds the top 12.
    const struct {
        std::vector<u32> bad;
        u32 map;
        const char* line;
    } cases[] = {
        {{5, 6, 495, 496, 510}, 509, "one of blocks #509 to #510 of Skt4 holds the map"},
        {{1, 258, 511}, 509, "block #509 of Skt4 holds the map"},
        {{300, 499, 500, 509}, 510, "one of blocks #509 to #510 of Skt4 holds the map"},
    };
    for (const auto& [bad, map, line] : cases) {
        Job job(0xD0);
        job.Geometry({.blocks = 512, .mainWords = 1024, .spareWords = 32, .busBits = 16}).PatternBlocks(512);
        job.Parameters({{"ECC store from", 9}, {"Serial Number", 7}, {kMarkCheck, 0}});
        ASSERT_TRUE(job.Sockets({Dut1}).BadBlocks(Dut1, bad).ProgramAndVerify());
        EXPECT_THAT(job.Main(Dut1, map, 0), StartsWithBytes("BdMB.500"));
        EXPECT_THAT(job.Spare(Dut1, map, 0), StartsWithBytes({0x0F, 0xFF}));

        ASSERT_TRUE(job.Read(Dut1));
        EXPECT_THAT(MisreadBlocks(job, 0, 500), IsEmpty()) << map;
        EXPECT_THAT(job, Logged(line));
    }
}

} // namespace

// What a read of a written device gives back.

#include "tests/schemes/bootrom/Reference.h"

using namespace testing;

namespace {

constexpr const char* kMarkCheck = "Check BB Marker In DataFile";

std::span<const u8> BlockOf(Job& job, const std::vector<u8>& bytes, u32 block)
{
    const std::size_t blockBytes = job.Geometry().BlockBytes();
    return std::span(bytes).subspan(block * blockBytes, blockBytes);
}

/// The blocks from `first` to `end` that the copy does not give back as the image has them, main and spare areas.
/// Behind its end the image is erased.
std::vector<u32> MisreadBlocks(Job& job, u32 first, u32 end)
{
    std::vector<u8> image = job.Image();
    image.resize(job.ReadBack().size(), 0xFF);
    std::vector<u32> misread;
    for (u32 block = first; block < end; ++block)
        if (!std::ranges::equal(BlockOf(job, image, block), BlockOf(job, job.ReadBack(), block)))
            misread.push_back(block);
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

TEST(BlockMap33, AReadGivesTheWithheldBlocksAsTheDeviceHoldsThem)
{
    Job job(0xCE);
    ASSERT_TRUE(job.BadBlocks(Dut1, {10}).ProgramAndVerify());
    ASSERT_TRUE(job.Read(Dut1, 1024));

    // Block 1021 stands in for block 10, and the header slot, 1022, holds the map in its first page.
    EXPECT_THAT(MisreadBlocks(job, 0, 1024), ElementsAre(1021, 1022));
    EXPECT_TRUE(std::ranges::equal(BlockOf(job, job.ReadBack(), 1021), BlockOf(job, job.Image(), 10)));
    EXPECT_THAT(BlockOf(job, job.ReadBack(), 1022), StartsWithBytes("dBBM5.00"));
}

TEST(BootImages, AReadGivesBlock0AgainInEachPaddingBlock)
{
    Job job(0x8D);
    job.Parameters({{"TI Parition: 1st Image Start Block", 0},
                    {"TI Partition: 1st Image Code Size (blocks)", 3},
                    {"TI Partition: 2nd Image Start Block", 5},
                    {"TI Partition: 2nd Image Code Size (blocks)", 2},
                    {"TI Partition: FS Image Start Block", 9}});
    ASSERT_TRUE(job.BadBlocks(Dut1, {1}).ProgramAndVerify());
    ASSERT_TRUE(job.Read(Dut1));

    EXPECT_THAT(MisreadBlocks(job, 0, 12), ElementsAre(3, 4, 7, 8));
    for (u32 padding : {3, 4, 7, 8})
        EXPECT_TRUE(std::ranges::equal(BlockOf(job, job.ReadBack(), padding), BlockOf(job, job.Image(), 0)));
}

} // namespace

// Which bytes make a block bad under each scheme.

#include "tests/schemes/partition/Layouts.h"

using testing::Not;

namespace {

using Settings = std::vector<std::pair<std::string, u32>>;

Job NewJob(u32 id, sim::Geometry geometry, const Settings& settings)
{
    geometry.blocks = 64;
    Job job(id);
    layout::Set(job.Geometry(geometry), {{0, 20, 1}});
    job.Parameters(settings);
    return job;
}

Settings UserMark(u32 offset, u32 masks = 0)
{
    return {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", offset}, {"Bad Block Mark Masks", masks}};
}

TEST(Marks, MakeABlockBadOnlyWhenAllOfThemAreSet)
{
    constexpr sim::Geometry kLargestPage = {.mainWords = 8192, .spareWords = 448};
    const struct {
        u32 id;
        sim::Geometry geometry;
        Settings settings;
        std::vector<u32> spareBytes;
        bool logsOutside = false;
    } cases[] = {
        {0x1A, kServedDevice, {{"Bad Block Marker Offset", 5}}, {0}},
        {0x1A, kServedDevice, UserMark(63, 2), {0, 63}},
        {0x1A, kServedDevice, UserMark(64), {0}, true},
        {0x1A, kSmallPageDevice, {}, {0, 5}},
        {0x1A, kWideSmallPageDevice, UserMark(2, 1), {1, 5, 11}},
        {0xBE, kWideDevice, UserMark(3, 2), {0, 6}},
        {0xD9, kLargestPage, UserMark(300), {0, 300}},
        {0x42, kServedDevice, UserMark(7), {0, 7}},
        {0xF3, kServedDevice, UserMark(7), {0, 7}},
        {0x74, kServedDevice, {}, {0}},
        {0x74, kSmallPageDevice, {}, {0, 5}},
        {0x69, kServedDevice, {}, {0, 5}},
        {0x81, kServedDevice, {}, {0, 53}},
        {0x81, kWideDevice, {}, {0, 11}},
        {0x81, kSmallPageDevice, {}, {0}, true},
        {0x88, kServedDevice, {}, {0, 52, 53}},
        {0x88, kWideDevice, {}, {0, 52, 55}},
        {0x73, kSmallPageDevice, {}, {5}},
        {0x73, kServedDevice, {{"BB Mark position", 5}}, {0, 5}},
        {0x73, kWideDevice, {{"BB Mark position", 5}}, {0, 4}},
        {0xB6, kWideDevice, {{"BB Mark position", 5}}, {0, 10}},
    };
    for (const auto& [id, geometry, settings, spareBytes, logsOutside] : cases) {
        SCOPED_TRACE(Format("scheme %02X, %u words", id, geometry.mainWords));
        Job job = NewJob(id, geometry, settings);
        const u32 mainBytes = geometry.mainWords * geometry.busBits / 8;
        // Block 5 has all of the marks; each block from 10 on lacks one.
        for (u32 index = 0; index < spareBytes.size(); ++index) {
            job.Mark(Dut1, 5, 0, mainBytes + spareBytes[index]);
            for (u32 lacking = 0; lacking < spareBytes.size(); ++lacking) {
                if (lacking != index)
                    job.Mark(Dut1, 10 + lacking, 0, mainBytes + spareBytes[index]);
            }
        }
        ASSERT_TRUE(job.PowerCycle());
        EXPECT_THAT(job, Logged("Skt4 bad blocks= < 1> 5,"));
        EXPECT_EQ(testing::Value(job, Logged("outside the spare area")), logsOutside);
    }
}

TEST(Marks, OnlyTheNfcSchemeZeroesBadBlocks)
{
    for (u32 id : {0x81, 0x72}) {
        Job job = NewJob(id, kServedDevice, {});
        ASSERT_TRUE(job.Mark(Dut1, 5, 0, 2048).Mark(Dut1, 5, 0, 2048 + 53).ProgramAndVerify());
        EXPECT_THAT(job.Page(Dut1, 5, 1), IsFilled(0, 2112, id == 0x81 ? 0x00 : 0xFF));
    }
}

TEST(MainAreaMark, IsFoundInItsOwnBytesAndPagesOnly)
{
    Job job = NewJob(0xDB, kWideDevice,
                     {{"bad block detection", 1},
                      {"BBM location Page within Block", 3},
                      {"BBM location in Main Area", 100},
                      {"BBM bytes in Main Area", 3}});
    // Word 100 counts whole, word 101 with its low byte.
    job.Mark(Dut1, 5, 3, 200).Mark(Dut1, 6, 4, 203).Mark(Dut2, 7, 3, 201);
    job.Mark(Dut1, 10, 3, 202).Mark(Dut1, 11, 3, 199).Mark(Dut1, 12, 5, 200).Mark(Dut1, 13, 3, 2048);
    ASSERT_TRUE(job.KeepModule().PowerCycle());
    EXPECT_THAT(job, Logged("Skt4 bad blocks= < 2> 5, 6,"));
    EXPECT_THAT(job, Logged("Skt3 bad blocks= < 1> 7,"));

    ASSERT_TRUE(job.NewDevices().PowerCycle());
    EXPECT_THAT(job, Logged("Skt4 bad blocks= < 0>"));
}

TEST(MainAreaMark, NeverReadsOnIntoTheNextBlock)
{
    Job job = NewJob(0xDB, kServedDevice,
                     {{"bad block detection", 1},
                      {"BBM location Page within Block", 63},
                      {"BBM location Pages", 2},
                      {"BBM location in Main Area", 2048}});
    ASSERT_TRUE(job.BadBlocks(Dut1, {6}).PowerCycle());
    EXPECT_THAT(job, Logged("Skt4 bad blocks= < 1> 6,"));
    EXPECT_THAT(job, Logged("In page #63 to #63,"));
    EXPECT_THAT(job, Logged("BB location in Main Area: #0("));
}

TEST(MainAreaMark, ReadNamesTheBlocksWhoseDataItTookForMarks)
{
    Job job(0xDB);
    layout::Set(job.Geometry({.blocks = 64, .pagesPerBlock = 16}), {{0, 15, 8}});
    job.Parameter("bad block detection", 1).Parameter("Check BB Marker In DataFile", 0);
    // Erased where the mark is looked for, but in block 3, whose first byte on page 1 is data.
    for (u32 block = 0; block < 8; ++block)
        job.Patch(block, 0, 0, {0xFF}).Patch(block, 1, 0, {block == 3 ? u8{0x5A} : u8{0xFF}});
    ASSERT_TRUE(job.BadBlocks(Dut1, {6}).ProgramAndVerify());
    EXPECT_THAT(job, Not(Logged("the main-area mark")));

    // Blocks 3 and 6 count as bad, so that the copy takes its block 3 from block 4, which holds image block 4.
    ASSERT_TRUE(job.Read(Dut1));
    const std::size_t pageBytes = job.Geometry().PageBytes(), blockBytes = job.Geometry().BlockBytes();
    const std::span<const u8> copy(job.ReadBack());
    EXPECT_THAT(copy.subspan(3 * blockBytes, pageBytes),
                StartsWithBytes(std::vector<u8>(job.ImagePage(4, 0).begin(), job.ImagePage(4, 0).end())));
    EXPECT_THAT(job, Logged("Skt4 bad blocks= < 2> 3, 6,"));
    EXPECT_THAT(job, Logged("Skt4 blocks with the main-area mark (written data shows it too): 3, 6,"));
    EXPECT_THAT(job, Logged("A read of a written device needs \"bad block detection\" 0"));
}

} // namespace

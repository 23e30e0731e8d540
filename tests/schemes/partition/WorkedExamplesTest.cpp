// The worked examples of the partition schemes, with their own numbers.

#include "tests/schemes/partition/Layouts.h"
#include "tests/support/Places.h"

using testing::ElementsAre;

namespace {

/// '#' for each selected block from `first` to `end`.
std::string Selection(Job& job, u32 first, u32 end)
{
    std::string found;
    for (u32 block = first; block < end; ++block)
        found += job.IsSelected(block) ? '#' : '.';
    return found;
}

TEST(PartitionExamples, QualcommSkipIsTheSkipSchemeByAnotherName)
{
    Job job(0x06);
    job.BadBlocks(Dut1, {5, 6}).BadBlocks(Dut2, {0}).ProgramAndVerify();
    EXPECT_THAT(job, Logged("Bad blocking scheme = Qualcomm MSM6100 style"));
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut2));
    EXPECT_THAT(job, Logged("Block 0 is bad on Skt3"));
    ExpectPlaces(job, Dut1, {{4, 4}, {5, 7}, {6, 8}});
    EXPECT_THAT(job.ProgrammedBlocks(Dut3), ElementsAre(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11));
}

TEST(PartitionExamples, OmapVariantLogsTheQualcommName)
{
    for (u32 id : {0x1A, 0xD9}) {
        Job job(id);
        layout::Set(job, {{0, 20, 1}});
        ASSERT_TRUE(job.PatternBlocks(1).PowerCycle());
        EXPECT_THAT(job, Logged("Bad blocking scheme = Qualcomm Multiple Partition style")) << std::hex << id;
    }
}

TEST(PartitionExamples, QualcommPartitionsSkipInsideThemselves)
{
    // Partition 1 has room for 3 bad blocks, partition 2 for 5.
    Job job(0x1A);
    job.Geometry(kShortBlocks).PatternBlocks(30);
    layout::Set(job, {{2, 11, 7}, {20, 29, 5}});
    job.BadBlocks(Dut1, {3, 5, 7, 9}).BadBlocks(Dut2, {2, 3, 4}).BadBlocks(Dut3, {1, 12, 19, 30});
    job.SelectAll().ProgramAndVerify();

    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut1));
    EXPECT_THAT(job, Logged("Not enough blocks in partition 0 on SKT 4 \n"));
    ExpectPlaces(job, Dut2, {{2, 5}, {8, 11}, {20, 20}});
    ExpectPlaces(job, Dut3, {{2, 2}, {8, 8}, {20, 20}, {24, 24}});

    // Only the data blocks stay selected.
    EXPECT_EQ(Selection(job, 0, 30), "..#######...........#####.....");
    EXPECT_EQ(Selection(job, 1020, 1024), "....");
}

TEST(PartitionExamples, MarksOnTheServedDevice)
{
    const std::vector<std::pair<std::string, u32>> userMark = {{"Special BB Mark Valid", 1},
                                                               {"Bad Block Marker Offset", 5}};
    const struct {
        u32 id;
        std::vector<std::pair<std::string, u32>> settings;
        std::vector<u32> spareBytes;
        bool bad;
    } cases[] = {
        {0x1A, userMark, {0, 5}, true},
        {0x1A, userMark, {0}, false},
        {0x1A, userMark, {5}, false},
        {0xD9, {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 63}}, {0, 63}, true},
        {0xD9, {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 63}}, {63}, false},
        // No mark of their own: the standard one decides.
        {0x72, {}, {0}, true},
        {0x56, {}, {0}, true},
    };
    for (const auto& c : cases) {
        Job job(c.id);
        layout::Set(job, {{0, 20, 1}});
        job.Sockets({Dut1}).Parameters(c.settings);
        for (u32 byte : c.spareBytes)
            job.Mark(Dut1, 3, 0, 2048 + byte);
        ASSERT_TRUE(job.PowerCycle());
        EXPECT_THAT(job, Logged(c.bad ? "Skt4 bad blocks= < 1> 3," : "Skt4 bad blocks= < 0>")) << "case " << &c - cases;
    }
}

TEST(PartitionExamples, GenericPartitionsMayReachTheDevicesEnd)
{
    const struct {
        layout::Parts parts;
        const char* text; ///< none: accepted
    } cases[] = {
        {{{1020, 1023, 4}}, nullptr},
        {{{1020, 1023, 5}}, "Partition Length is invalid value."},
        {{{1024, 1023, 0}}, nullptr},
        {{{1025, 1023, 0}}, "Partition Start Address is invalid value."},
    };
    for (const auto& [parts, text] : cases) {
        Job job(0x74);
        layout::Set(job, parts);
        const bool accepted = job.PatternBlocks(1).PowerCycle();
        if (text)
            EXPECT_THAT(job, EndedWithError(553, text)) << parts[0].start << ", " << parts[0].length;
        else
            EXPECT_TRUE(accepted) << parts[0].start << ", " << parts[0].length;
    }

    // A partition without data selects nothing, and those with data select it again.
    Job job(0x74);
    layout::Set(job.Geometry(kShortBlocks), {{2, 5, 0}, {8, 11, 2}});
    ASSERT_TRUE(job.PatternBlocks(12).Deselect(9).PowerCycle());
    EXPECT_EQ(Selection(job, 0, 12), "........##..");
}

TEST(PartitionExamples, MainAreaMarkOnTheFirstTwoPages)
{
    const struct {
        std::vector<std::pair<std::string, u32>> settings;
        const char* line;
    } cases[] = {
        {{}, "Skt4 bad blocks= < 2> 5, 6,"},
        {{{"BBM location Pages", 0}}, "Skt4 bad blocks= < 0>"},
        {{{"BBM location Page within Block", 64}}, "Skt4 bad blocks= < 2> 5, 6,"},
    };
    for (const auto& [settings, line] : cases) {
        Job job(0xDB);
        layout::Set(job, {{0, 20, 1}});
        job.Parameter("bad block detection", 1).Parameters(settings);
        // Block 6 is clean on page 0 and marked on page 1; page 2 and byte 1 are not looked at.
        job.Mark(Dut1, 5, 0, 0).Mark(Dut1, 6, 1, 0).Mark(Dut1, 7, 2, 0).Mark(Dut1, 8, 0, 1);
        ASSERT_TRUE(job.PowerCycle());
        EXPECT_THAT(job, Logged(line));
    }
}

} // namespace

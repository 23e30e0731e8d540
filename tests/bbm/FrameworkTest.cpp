#include "bbm/BBMgr_Skip.h"
#include "tests/support/Job.h"

using testing::ElementsAre;

TEST(BadBlockList, CountsAndSkips)
{
    BadBlockList bad;
    for (u32 block : {3, 4, 9})
        bad.Add(block);
    EXPECT_THAT((std::array{bad.Skip(2), bad.Skip(3), bad.Skip(7), bad.Skip(3, 4), bad.Skip(4, 4)}),
                ElementsAre(2, 5, 10, 3, 5));
    EXPECT_THAT((std::array{bad.GoodDown(9), bad.GoodDown(9, 4), bad.GoodDown(4, 3)}), ElementsAre(8, 2, std::nullopt));
    EXPECT_EQ(bad.CountBetween(4, 9), 2u);
    EXPECT_EQ(bad.CountBetween(9, 4), 0u);
    EXPECT_EQ(bad.GoodUp(0, 0xFFFFFFFE), 0xFFFFFFFFu);
}

TEST(Fields, KeepTheirByteOrderAndTheirBounds)
{
    LM_Phapi::Reset();
    sim::Programmer forItsDebugChannel({});
    std::array<u8, 8> page = {};
    PageWriter(page).Text("A").Le16(0x1234).Be32(0x01020304);
    EXPECT_THAT(page, ElementsAre('A', 0x34, 0x12, 1, 2, 3, 4, 0));
    EXPECT_EQ(PageReader(page).At(3).Le32(), 0x04030201u);
    EXPECT_ANY_THROW(PageWriter(page).At(7).Le16(0));
    EXPECT_ANY_THROW(PageReader(page).At(~u64{0}).Le16());
}

TEST(Window, HoldsNoPageInFrontOfItOrBehindIt)
{
    std::array<u8, 100> bytes;
    const ImagePageInfo window = ImagePageInfo::Over(bytes.data(), bytes.size(), 1000);
    EXPECT_EQ(window.Find(1090, 10), &bytes[90]);
    EXPECT_EQ(window.Find(1090, 11), nullptr);
    EXPECT_EQ(window.Find(990, 10), nullptr);
}

TEST(ShareErasedPages, SharesOnlyFourErasedPages)
{
    struct Case {
        const char* what;
        int changed;  ///< the DUT whose page is changed, or -1
        bool cleared; ///< its pointer is NULL rather than its page not erased
        bool shared;
    } cases[] = {
        {"all erased", -1, false, true},
        {"one bit programmed in the last socket", Dut4, false, false},
        {"one socket left alone", Dut2, true, false},
    };
    for (const Case& c : cases) {
        PerDut<std::array<u8, 6>> pages;
        for (auto& page : pages)
            page.fill(0xFF);
        PerDut<u8*> data;
        for (int dut : kDuts)
            data[dut] = pages[dut].data();
        if (c.changed >= 0 && c.cleared)
            data[c.changed] = nullptr;
        else if (c.changed >= 0)
            pages[c.changed][5] = 0x7F;
        const PerDut<u8*> given = data;
        DATA_MODE_E mode = DATA_MODE_SET;
        ShareErasedPages(mode, data.data(), 6);
        EXPECT_EQ(mode, c.shared ? DATA_MODE_GANG : DATA_MODE_SET) << c.what;
        const PerDut<u8*> shared = {given[0], given[0], given[0], given[0]};
        EXPECT_EQ(data, c.shared ? shared : given) << c.what;
    }
}

TEST(Skip, RejectsSocketsAndServesTheRest)
{
    Job job(0x01);
    job.Blocks(64).PatternBlocks(44).Parameter("Required good block area: Start block", 10);
    job.Parameter("Required good block area: Number of blocks", 5);
    job.BadRun(Dut1, 15, 20).BadRun(Dut2, 20, 25).BadBlocks(Dut3, {14}).BadBlocks(Dut4, {0}).ProgramAndVerify();

    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut2, Dut3, Dut4));
    EXPECT_TRUE(job.HoldsImageBlock(Dut1, 63, 43));
    EXPECT_THAT(job, Logged("To many bad blocks on Skt3, need:22 blocks"));
    EXPECT_THAT(job, Logged("Bad block in Required good block area on Skt2"));
    EXPECT_THAT(job, Logged("Block 0 is bad on Skt1"));
    EXPECT_THAT(job.EventLog(),
                testing::IsSupersetOf({
                    "Skt3 bad blocks= <25> found(only 21 listed) 20, 21, 22, 23, 24, 25, 26, 27, 28, 29,",
                    " 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40,",
                }));
}

TEST(None, RejectsNothingAndCanMoveTheMark)
{
    Job job(0x00);
    job.Blocks(64).Parameter("Bad Block Marker Offset", 1).Mark(Dut1, 0, 0, 2048 + 48).Mark(Dut1, 7, 0, 2048);
    EXPECT_TRUE(job.PowerCycle());
    EXPECT_THAT(job.EventLog(), testing::Contains("Skt4 bad blocks= < 1> 0,"));

    Job small(0x00);
    small.Geometry(kSmallPageDevice).Parameter("Bad Block Marker Offset", 1).PowerCycle();
    EXPECT_THAT(small, EndedWithError(553, "Invalid setting for \"BB Marker Offset\""));
}

TEST(SpecialMark, IsFoundInDevicesAndRefusedInTheImage)
{
    Job job(0x3C);
    job.Blocks(64).Parameter("Bad Block Marker Offset", 5).Mark(Dut1, 20, 0, 2048).Mark(Dut1, 21, 1, 2048);
    job.Mark(Dut1, 21, 1, 2053).Patch(1, 0, 2048, {0}).Patch(2, 1, 2048, {0, 0, 0, 0, 0, 0}).Program();
    EXPECT_THAT(job.EventLog(), testing::Contains("Skt4 bad blocks= < 1> 21,"));
    EXPECT_THAT(job, EndedWithError(553, "blk=2, page=1 BBmark != NULL i =  31\n"));
}

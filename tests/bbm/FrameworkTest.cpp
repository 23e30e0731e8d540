/*
 * Checks bad-block handling at two levels. The LoneSkip tests call a skip scheme directly, with
 * bad blocks reported by hand and the active sockets chosen through theLM_Phapi. The Job tests set
 * up devices, parameters and an image, run a power cycle or programming, and then look at failed
 * sockets, error code and event log. ErrorOf gives the error text of a call, or an empty string if
 * there was none. In the "Skt" texts of the log, Dut1 to Dut4 appear as Skt4 down to Skt1.
 */
#include "bbm/BBMgr_Skip.h"
#include "tests/support/Job.h"
#include "tests/support/Rig.h"

#include <numeric>

using testing::ElementsAre;

TEST(BadBlockList, CountsAndSkips)
{
    BadBlockList bad;
    for (u32 block : {3, 4, 9})
        bad.Add(block);
    // The good blocks are 0, 1, 2, 5, 6, 7, 8, 10, so number 7 is block 10. With start 4, block 3
    // lies in front and keeps its number, and counting begins at 4, which is bad and gives 5.
    EXPECT_THAT((std::array{bad.Skip(2), bad.Skip(3), bad.Skip(7), bad.Skip(3, 4), bad.Skip(4, 4)}),
                ElementsAre(2, 5, 10, 3, 5));
    // The second argument is the number of good blocks to pass over on the way down: from 9 these
    // are 8, 7, 6 and 5, which leaves 2. Below 4 only three blocks are good, so passing over three
    // finds nothing.
    EXPECT_THAT((std::array{bad.GoodDown(9), bad.GoodDown(9, 4), bad.GoodDown(4, 3)}), ElementsAre(8, 2, std::nullopt));
    // Both ends of the range count, and a reversed range holds nothing.
    EXPECT_EQ(bad.CountBetween(4, 9), 2u);
    EXPECT_EQ(bad.CountBetween(9, 4), 0u);
    // Three bad blocks would push the result to 0x100000001; it stops at the largest u32 instead
    // of wrapping to 1.
    EXPECT_EQ(bad.GoodUp(0, 0xFFFFFFFE), 0xFFFFFFFFu);
}

/// A skip scheme outside any job, on 8 blocks of which 2 may be bad: DUT 1 has the bad blocks 3 and 4, DUT 2 the bad
/// blocks 6 and 7.
struct LoneSkip : testing::Test, Rig {
    LoneSkip()
    {
        LM_Phapi::LMRegisterAPI(&host);
        scheme.Initialize();
        scheme.NewDevicesNotify();
        for (u32 block : {3, 4})
            scheme.ReportBadBlock(DutBit(Dut1), block);
        for (u32 block : {6, 7})
            scheme.ReportBadBlock(DutBit(Dut2), block);
    }

    // Device and image blocks, pages, bad blocks allowed, main and spare words, host, bus bits, no die regions
    BBMgr_Skip scheme{{8, 8, 4, 2, 512, 16, &host, 8, 0, 0, 0, 0, 0}};
    PerDut<u32> physical = {};
};

// Counted from 0, DUT 1 moves logical 3 and 4 to 5 and 6. Counted from 4, logical 3 stays and
// logical 4 steps over bad block 4 only. Both entry points must agree.
TEST_F(LoneSkip, SkipsEachDutsBadBlocksFromTheStartOn)
{
    theLM_Phapi.SetGangSktMode(kAllDuts);
    // logical, start, DUT 1, DUT 2
    const std::array<u32, 4> cases[] = {{2, 0, 2, 2}, {3, 0, 5, 3}, {4, 0, 6, 4}, {3, 4, 3, 3}, {4, 4, 5, 4}};
    for (const auto& [logical, start, dut1, dut2] : cases) {
        scheme.BlockNumTranslate_Skip(logical, physical.data(), start);
        EXPECT_THAT(physical, ElementsAre(dut1, dut2, logical, logical)) << logical << " from " << start;
        scheme.BlockNumTranslate(logical, physical.data(), start);
        EXPECT_THAT(physical, ElementsAre(dut1, dut2, logical, logical)) << logical << " from " << start;
    }
}

TEST_F(LoneSkip, HoldsOnlyTheActiveSocketsToTheDevicesEnd)
{
    // Logical 6 lies beyond the device in DUTs 1 and 2, within it in DUTs 3 and 4.
    theLM_Phapi.SetGangSktMode(DutBit(Dut3) | DutBit(Dut4));
    EXPECT_EQ(ErrorOf([&] { scheme.BlockNumTranslate_Skip(6, physical.data(), 0); }), "");
    // DUTs 1 and 2 have six good blocks each, numbers 0 to 5, so logical 6 comes out as 8, one
    // past the last block. An inactive socket still gets this number, just no error.
    EXPECT_THAT(physical, ElementsAre(8, 8, 6, 6));
    EXPECT_EQ(ErrorOf([&] { scheme.BlockNumTranslate(6, physical.data()); }), "");
    EXPECT_THAT(physical, ElementsAre(8, 8, 6, 6));

    theLM_Phapi.SetGangSktMode(DutBit(Dut2) | DutBit(Dut3));
    EXPECT_EQ(ErrorOf([&] { scheme.BlockNumTranslate_Skip(6, physical.data(), 0); }), "40");
    EXPECT_EQ(ErrorOf([&] { scheme.BlockNumTranslate(6, physical.data()); }), "40");
}

TEST(Skip, ARejectedSocketNeverEndsTheJobOfTheOthers)
{
    // "Skip With ReedSolomonECC" translates one block more than the limit leaves room for. In a socket rejected for
    // its block 0 and too many bad blocks at the device's end, that block lies beyond the device.
    constexpr u32 kOneBlockMore = 0xF2, kServed = kSmallDevice.blocks - kSmallDevice.maxBad + 1;
    Job job(kOneBlockMore);
    job.Geometry(kSmallDevice).PatternBlocks(kServed).Select(kServed - 1);
    // Block 0 and the run up to the device's end make maxBad + 1 bad blocks.
    job.BadBlocks(Dut2, {0}).BadRun(Dut2, kServed - 1, kSmallDevice.maxBad);
    // The result is false because a socket failed; the error code 0 below shows that the job
    // itself still ran to its end.
    EXPECT_FALSE(job.ProgramAndVerify());
    EXPECT_EQ(job.ErrorCode(), 0u);
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut2));
    EXPECT_TRUE(job.Rejected(Dut2));
    for (int dut : {Dut1, Dut3, Dut4})
        EXPECT_TRUE(job.HoldsImageBlock(dut, kServed - 1, kServed - 1)) << "DUT index " << dut;
}

TEST(Reject, ReportsASocketOnceThoughTheSchemeJudgesItAgain)
{
    // This scheme checks its table against a limit of its own after the framework's; 25 bad blocks exceed both.
    Job job(0x10);
    job.Geometry(kSmallDevice).BadRun(Dut2, 100, 25).PowerCycle();
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut2));
    EXPECT_THAT(job, Logged("To many bad blocks on Skt3, need:22 blocks"));
    EXPECT_THAT(job, Logged("Number of bad blocks exceeds maximum on dut3"));
    EXPECT_EQ(job.Report().failures.size(), 1u);
}

TEST_F(LoneSkip, CopiesTablesForTheBusWidth)
{
    std::array<u8, 6> bytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06}, copy = {};
    // The length must be a multiple of the bus width in bytes: 3 does not fit 16 bits, and 6 does
    // not fit 32.
    EXPECT_EQ(ErrorOf([&] { scheme.BBMgr_SwapEndian(bytes.data(), 3, nullptr, 16); }), "553 wrong parameters A\n");
    EXPECT_EQ(ErrorOf([&] { scheme.BBMgr_SwapEndian(bytes.data(), 6, nullptr, 32); }), "553 wrong parameters A\n");
    EXPECT_EQ(ErrorOf([&] { scheme.BBMgr_SwapEndian(bytes.data(), 4, nullptr, 24); }), "553 wrong parameters 2\n");
    EXPECT_EQ(ErrorOf([&] { scheme.BBMgr_SwapEndian(nullptr, 4); }), "553 wrong parameters 1\n");
    // Without a destination the swap is done in place, and only on the first 4 bytes. The next
    // call starts from these changed bytes, so its first pair 04 03 becomes 03 04.
    scheme.BBMgr_SwapEndian(bytes.data(), 4, nullptr, 32);
    EXPECT_THAT(bytes, ElementsAre(0x04, 0x03, 0x02, 0x01, 0x05, 0x06));
    scheme.BBMgr_SwapEndian(bytes.data(), 6, copy.data(), 16);
    EXPECT_THAT(copy, ElementsAre(0x03, 0x04, 0x01, 0x02, 0x06, 0x05));

    const std::array<u8, 6> units = {0x00, 0x11, 0x00, 0x22, 0x00, 0x33};
    copy = {};
    // Each unit is two bytes. For an 8-bit bus only the second byte of each is copied, for a
    // 16-bit bus all six bytes.
    scheme.BBTable_Flexmemcpy(copy.data(), units.data(), 3, 8);
    EXPECT_THAT(copy, ElementsAre(0x11, 0x22, 0x33, 0, 0, 0));
    scheme.BBTable_Flexmemcpy(copy.data(), units.data(), 3, 16);
    EXPECT_EQ(copy, units);
    EXPECT_EQ(ErrorOf([&] { scheme.BBTable_Flexmemcpy(copy.data(), units.data(), 3, 32); }),
              "553 BBTable_Flexmemcpy Error\n");
}

/// Lets a test ask what only a scheme may ask.
struct SizeChecking : BBMgr_Skip {
    using BBMgr_Skip::BBMgr_Skip;
    using BBMgr_Skip::UserDataSizeCheck;
};

// With all three region values 0, only the scheme's maximum limits the image. In the other rows
// the whole image is held to deviceMax, imageEnd to areaEnd, and areaEnd to the scheme's maximum.
// The row with 2000 against 1500 also breaks the last rule, 1500 against 1000, so it shows which
// check comes first. Limits are inclusive: the last row passes with exactly 5000 and 1000.
TEST_F(LoneSkip, ChecksTheUserDataAgainstTheSchemesMaximumAndTheDiesRegion)
{
    struct Case {
        u32 imageBytes, areaEnd, imageEnd, deviceMax;
        const char* error;
    };
    // The scheme's maximum is 1000 bytes; the die's region starts at 0.
    const Case cases[] = {
        {1000, 0, 0, 0, ""},
        {1001, 0, 0, 0, "41 User data image size exceeds maximum available size (1001 bytes provided, 1000 bytes max)"},
        {5001, 1000, 1000, 5000,
         "41 Whole user data image size exceeds whole maximum available size on the devic (5001 bytes provided, "
         "5000 bytes max)"},
        {100, 1500, 2000, 5000,
         "41 User data image size for the Die exceeds maximum available size on the Die (2000 bytes provided, "
         "1500 bytes max)"},
        {100, 1500, 1000, 5000,
         "41 User data image size exceeds maximum available size on the Die for the requirement of the "
         "BadBlockScheme (1500 bytes provided, 1000 bytes max)"},
        {5000, 1000, 1000, 5000, ""},
    };
    for (const Case& c : cases) {
        host.SetImage(std::vector<u8>(c.imageBytes));
        SizeChecking checking({8, 8, 4, 2, 512, 16, &host, 8, 0, 0, c.areaEnd, c.imageEnd, c.deviceMax});
        u32 size = 0;
        EXPECT_EQ(ErrorOf([&] { size = checking.UserDataSizeCheck(1000); }), c.error) << c.imageBytes;
        // A call that fails never gets to assign size, which keeps its 0.
        EXPECT_EQ(size, *c.error ? 0 : c.imageBytes);
    }
}

TEST(Fields, KeepTheirByteOrderAndTheirBounds)
{
    LM_Phapi::Reset();
    sim::Programmer forItsDebugChannel({});
    std::array<u8, 8> page = {};
    PageWriter(page).Text("A").Le16(0x1234).Be32(0x01020304);
    EXPECT_THAT(page, ElementsAre('A', 0x34, 0x12, 1, 2, 3, 4, 0));
    EXPECT_EQ(PageReader(page).At(3).Le32(), 0x04030201u);
    // Two bytes at 7 reach past the 8-byte page. At the largest u64 offset the end wraps round to
    // 1, so a check of the end alone would let it through.
    EXPECT_ANY_THROW(PageWriter(page).At(7).Le16(0));
    EXPECT_ANY_THROW(PageReader(page).At(~u64{0}).Le16());
}

TEST(Window, HoldsNoPageInFrontOfItOrBehindIt)
{
    std::array<u8, 100> bytes;
    const ImagePageInfo window = ImagePageInfo::Over(bytes.data(), bytes.size(), 1000);
    // The window covers image offsets 1000 to 1099: ten bytes from 1090 just fit, eleven do not,
    // and ten from 990 end at 999.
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
        // The call may overwrite the pointers, so the originals are kept: sharing points all four
        // at the first socket's page, otherwise each must be unchanged.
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
    // The required area is blocks 10 to 14. Dut1's bad run starts right behind it, while Dut3's
    // bad block is its last one.
    job.BadRun(Dut1, 15, 20).BadRun(Dut2, 20, 25).BadBlocks(Dut3, {14}).BadBlocks(Dut4, {0}).ProgramAndVerify();

    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut2, Dut3, Dut4));
    // Image block 43 lies behind all 20 bad blocks and lands on 43 + 20 = 63, the device's last
    // block.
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

TEST(Report, PostsALineOf85WholeAndCutsALongerOneBehindItsLastComma)
{
    // The text up to "<13>" takes 21 characters, " 10," four and each three-digit number five: 21
    // + 4 + 12 * 5 = 85. The second list has thirteen three-digit numbers, which makes 86, so its
    // last number moves to a line of its own.
    std::vector<u32> twelve(12);
    std::iota(twelve.begin(), twelve.end(), 100);
    std::vector<u32> first = twelve, second = twelve;
    first.insert(first.begin(), 10);
    second.push_back(112);

    Job job(0x00);
    job.Sockets({Dut1, Dut2, Dut3}).BadBlocks(Dut1, first).BadBlocks(Dut2, second).Parameter("Spare area", 3);
    ASSERT_TRUE(job.PowerCycle());
    EXPECT_THAT(job.EventLog(),
                testing::IsSupersetOf({
                    "Spare Area settings = ecc linux",
                    "Skt4 bad blocks= <13> 10, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111,",
                    "Skt3 bad blocks= <13> 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111,",
                    " 112,",
                    "Skt2 bad blocks= < 0>",
                    "Skt1 bad blocks= <disabled> ",
                }));

    job.Parameter("Spare area", 6).PowerCycle();
    EXPECT_THAT(job, Logged("Spare Area settings = unkonw option"));
}

TEST(None, RejectsNothingAndCanMoveTheMark)
{
    Job job(0x00);
    // With the parameter at 1 the mark is read at spare byte 48, so block 0 counts and block 7,
    // marked at spare byte 0, does not. Power-up succeeds although block 0 is bad.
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
    // Block 20 is marked in page 0 and is not listed; block 21, marked in page 1, is. The image
    // follows suit: the zero in page 0 of block 1 passes, and the six zeros in page 1 of block 2
    // end the job.
    job.Blocks(64).Parameter("Bad Block Marker Offset", 5).Mark(Dut1, 20, 0, 2048).Mark(Dut1, 21, 1, 2048);
    job.Mark(Dut1, 21, 1, 2053).Patch(1, 0, 2048, {0}).Patch(2, 1, 2048, {0, 0, 0, 0, 0, 0}).Program();
    EXPECT_THAT(job.EventLog(), testing::Contains("Skt4 bad blocks= < 1> 21,"));
    EXPECT_THAT(job, EndedWithError(553, "blk=2, page=1 BBmark != NULL i =  31\n"));
}

// Cases worked out by hand, each checked against the numbers it was worked out with.

#include "bbm/BBMgr_Skip.h"
#include "tests/support/Job.h"

using testing::ElementsAre;

namespace {

// The tests that go through SmallJob() run under this scheme; the others give Job a scheme id of
// their own.
constexpr u32 kSkip = 0x01;

Job SmallJob(sim::Controller controller = kAccelerated)
{
    Job job(kSkip);
    job.Blocks(64).PatternBlocks(4).Controller(controller);
    return job;
}

TEST(MarkScan, ReadsThePagesThatTheDieFlagsName)
{
    // With no flags the scan is expected to read pages 0 and 1. Once flags are given they replace
    // that default, so {MarkInSecondLastPage} alone finds block 12 and no longer block 10.
    const struct {
        std::vector<DeviceFlag> flags;
        const char* found;
    } cases[] = {
        {{}, "< 2> 10, 11,"},
        {{DeviceFlag::MarkInFirstPage, DeviceFlag::MarkInLastPage}, "< 2> 10, 13,"},
        {{DeviceFlag::MarkInFirstPage, DeviceFlag::MarkInSecondLastPage, DeviceFlag::MarkInLastPage},
         "< 3> 10, 12, 13,"},
        {{DeviceFlag::MarkInSecondLastPage}, "< 1> 12,"},
    };
    for (const auto& [flags, found] : cases) {
        Job job = SmallJob();
        for (DeviceFlag flag : flags)
            job.Flag(flag);
        // Block 10 is marked in page 0, 11 in page 1, 12 in page 62, 13 in page 63 and 14 in page 2.
        const std::pair<u32, u32> marks[] = {{10, 0}, {11, 1}, {12, 62}, {13, 63}, {14, 2}};
        // Byte 2048 is the first spare byte behind 2048 main bytes. Block 14 is the control: no
        // case names page 2, so a scan that reads too many pages would show it in the list.
        for (const auto& [block, page] : marks)
            job.Mark(Dut1, block, page, 2048);
        ASSERT_TRUE(job.PowerCycle()) << found;
        EXPECT_THAT(job, Logged(std::string("Skt4 bad blocks= ") + found));
    }
}

TEST(PowerDown, ReportsABlockThatIsNoLongerMarked)
{
    // Without a scheme the erase takes the mark away.
    Job job(0x00);
    // The mark is on Dut2 alone, so only this socket may fail.
    job.Blocks(64).Mark(Dut2, 5, 0, 2048);
    EXPECT_FALSE(job.Run({Operation::Erase}));
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut2));
    EXPECT_EQ(job.FailedOperation(Dut2), OP_READ);
    EXPECT_THAT(job, Logged("Inconsistent Bad Block Info: Block 5 was 0x2, now it's 0x0\n"));

    // The devices outlive a run, and the first erase cleared the mark, so it has to be planted
    // again. With the check set to 0 the same erase has to pass and leave block 5 erased.
    ASSERT_TRUE(job.Mark(Dut2, 5, 0, 2048).Parameter("Check BB Marker In DataFile", 0).Run({Operation::Erase}));
    EXPECT_TRUE(job.IsErased(Dut2, 5));
}

TEST(IdCheckLoop, NamesTheFailingSocketsFromSocket1On)
{
    // The ids must be set before the first run, because a device is built from its specimen when
    // it is first needed.
    Job job = SmallJob();
    for (int dut : {Dut1, Dut4})
        job.Description().sockets[dut].emplace().id = {0x2C, 0xF1};
    EXPECT_FALSE(job.PowerCycle());
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut1, Dut4));
    EXPECT_EQ(job.FailedOperation(Dut4), OP_ID_CHECK);
    EXPECT_THAT(job, Logged("StdNand::IDCheckLoop(): failed on socket(s): 1, 4, "));
}

TEST(EnginePaths, VerifyLevel10ChecksTheFirstSixPagesOfABlock)
{
    for (bool engine : {true, false}) {
        Job job = SmallJob(engine ? kAccelerated : kStandard);
        job.Parameter("Verify Level", 10);
        // Page 6 is the seventh page, just past the six that the engine checks. The flipped bit
        // there goes unnoticed with the engine and fails without it.
        EXPECT_EQ(static_cast<bool>(job.Plant(Dut2, {Fault::Flip, 1, 6, 9, 1}).ProgramAndVerify()), engine);

        // Page 5 is the last of the six, so both paths must find this one. NewDevices() also drops
        // the fault in page 6, which would otherwise still be there.
        job.NewDevices().Plant(Dut2, {Fault::Flip, 1, 5, 9, 1}).ProgramAndVerify();
        EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut2));
        EXPECT_EQ(job.FailedOperation(Dut2), OP_VERIFY);

        const std::vector<u8> written(16, 0x00);
        // The blank check has the same limit: data in page 6 passes with the engine only, data in
        // page 5 fails on both paths.
        EXPECT_EQ(static_cast<bool>(job.NewDevices().Preload(Dut3, 2, 6, written).Run({Operation::Blank})), engine);
        EXPECT_FALSE(job.NewDevices().Preload(Dut3, 2, 5, written).Run({Operation::Blank}));
        EXPECT_EQ(job.FailedAddress(Dut3), AddressOf(2, 5));
    }
}

TEST(EnginePaths, NameTheLastPageOfABlockAsTheEngineSawIt)
{
    Job job = SmallJob();
    job.Plant(Dut2, {Fault::Flip, 1, 63, 9, 1}).ProgramAndVerify();
    EXPECT_EQ(job.FailedOperation(Dut2), OP_VERIFY);
    EXPECT_EQ(job.FailedAddress(Dut2), AddressOf(1, 63));

    // A program failure is expected one page further on than a verify failure: 64 for page 63,
    // where verify names 63 itself.
    job.NewDevices().Plant(Dut3, {Fault::Program, 1, 63}).Program();
    EXPECT_EQ(job.FailedOperation(Dut3), OP_PROGRAM);
    EXPECT_EQ(job.FailedAddress(Dut3), AddressOf(1, 64));
}

/// Gives page 2 of block 1 from a buffer of its own, for all sockets at once.
class OwnGangPage : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;

    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image) override
    {
        // The base class goes first, so that mode and image are filled in as for other pages; then
        // only the data pointer is swapped.
        BBMgr_Skip::PageDataGet(block, page, mode, data, image);
        if (block == 1 && page == 2)
            data[0] = m_page.data();
    }

private:
    // The bytes after the first are zero, which is why the test looks for 5A 00. As a member, the
    // buffer stays valid after PageDataGet() returns.
    std::array<u8, 2112> m_page = {0x5A};
};

constexpr SchemeRecord kOwnGangPage = {"Own gang page", __FILE__, 0x1004, SchemeRecord::Construct<OwnGangPage>};

TEST(Streaming, RefusesAGangPageThatIsNotTheWindows)
{
    // Being static, the scheme is registered once, even if the test is repeated within one
    // process.
    [[maybe_unused]] static const int registered = BadBlockMgr::AddBBScheme(QueryBBScheme<kOwnGangPage>);
    const std::pair<sim::Controller, bool> paths[] = {{kStandard, false}, {kAccelerated, false}, {kStreaming, true}};
    for (const auto& [controller, streaming] : paths) {
        Job job(kOwnGangPage.id);
        const bool passed = job.Blocks(64).PatternBlocks(4).Controller(controller).Program();
        EXPECT_EQ(passed, !streaming);
        if (streaming)
            EXPECT_THAT(job, EndedWithError(553, "buf_p != data_pp[0]"));
        else
            EXPECT_THAT(job.Page(Dut1, 1, 2), StartsWithBytes("\x5A\x00"));
    }
}

TEST(MarkBadBlock, MarksEveryPageOfABadBlockAtFourSpareBytes)
{
    Job job(0x58);
    job.Blocks(64).PatternBlocks(4).Mark(Dut2, 20, 0, 2048);
    ASSERT_TRUE(job.Program());
    std::vector<u8> marked(2112, 0xFF);
    // These are spare bytes 5, 21, 37 and 53, 16 apart: 0x815 - 0x800 = 21.
    for (u32 byte : {0x805, 0x815, 0x825, 0x835})
        marked[byte] = 0x00;
    // Page 0 is left out because it also carries the planted mark at byte 2048.
    for (u32 page : {1, 63})
        EXPECT_EQ(job.Page(Dut2, 20, page), marked) << page;
    // Block 20 is good in Dut1 and lies behind the four image blocks, so it must stay untouched.
    EXPECT_TRUE(job.IsErased(Dut1, 20));

    // The scheme asks for 64 spare words only; the marks need 2048 main words.
    for (u32 mainWords : {512, 4096}) {
        Job other(0x58);
        other.Geometry({.blocks = 64, .mainWords = mainWords}).PatternBlocks(4).Program();
        EXPECT_THAT(other, EndedWithError(552, "MarkBadBlock() can only run with large page device!"));
    }
}

} // namespace

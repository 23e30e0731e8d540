// Whichever path a job takes, the devices get the same bytes and the same sockets fail.

#include "tests/support/Job.h"

using testing::ElementsAre;
using testing::IsEmpty;
using enum Operation;

namespace {

// Scheme numbers for the jobs: kNone serves the OTP test, kSkip is the default of NewJob.
constexpr u32 kNone = 0x00, kSkip = 0x01;

// Each TEST_P of this fixture runs once for every controller of the suite below, so one body
// checks the same outcome on three paths.
class EveryPath : public testing::TestWithParam<sim::Controller> {
protected:
    // Overwrites the block count of the given geometry: these devices have 64 blocks and the image
    // has 6. The job has not run yet, so a test can go on adding settings.
    static Job NewJob(sim::Geometry geometry = kServedDevice, u32 scheme = kSkip)
    {
        geometry.blocks = 64;
        Job job(scheme);
        job.Geometry(geometry).Controller(GetParam()).PatternBlocks(6);
        return job;
    }
};

// Picks the name by position, so the array must keep the order of the Values list below. A fourth
// controller without a fourth name would index past the end.
std::string PathName(const testing::TestParamInfo<sim::Controller>& info)
{
    return std::array{"Direct", "Engine", "Streaming"}[info.index];
}

INSTANTIATE_TEST_SUITE_P(Controllers, EveryPath, testing::Values(kStandard, kAccelerated, kStreaming), PathName);

// The position in the list is the logical block and the value the physical one: {0, 1, 4} puts
// image block 2 at block 4. The first check also catches a block written outside the list.
void ExpectImageAround(Job& job, int dut, const std::vector<u32>& physical)
{
    EXPECT_EQ(job.ProgrammedBlocks(dut), physical);
    for (u32 logical = 0; logical < physical.size(); ++logical)
        EXPECT_TRUE(job.HoldsImageBlock(dut, physical[logical], logical));
}

// Needs the skip scheme and an image of six blocks. DUT 1 loses blocks 2 and 3, so image block 2
// moves to 4; DUT 4 loses 5, so only its last image block moves. An ASSERT that fails leaves this
// helper but not the calling test.
void RunWholeJob(Job& job)
{
    job.BadBlocks(Dut1, {2, 3}).BadBlocks(Dut4, {5});
    ASSERT_TRUE(job.Run({Id, Erase, Blank, Program, Verify}));
    ExpectImageAround(job, Dut1, {0, 1, 4, 5, 6, 7});
    ExpectImageAround(job, Dut2, {0, 1, 2, 3, 4, 5});
    ExpectImageAround(job, Dut4, {0, 1, 2, 3, 4, 6});
    ASSERT_TRUE(job.Read(Dut1));
    // Only the front part of the read-back, as long as the image, is compared.
    EXPECT_TRUE(std::ranges::equal(std::span(job.ReadBack()).first(job.Image().size()), job.Image()));
    // Programmed devices must fail the blank check, or the pass after the erase would prove
    // nothing. The devices are left erased.
    EXPECT_FALSE(job.Run({Blank}));
    EXPECT_TRUE(job.Run({Erase, Blank}));
}

TEST_P(EveryPath, ServesEveryKindOfDeviceAndWindow)
{
    constexpr sim::Geometry kHugePages = {.pagesPerBlock = 16, .mainWords = 8192, .spareWords = 256, .busBits = 16};
    for (const auto& geometry : {kServedDevice, kWideDevice, kSmallPageDevice, kWideSmallPageDevice, kHugePages}) {
        // One block is narrower than the six-block image and 16 are wider than it.
        for (u32 window : {0, 1, 16}) {
            SCOPED_TRACE(testing::Message() << geometry.mainWords << "x" << geometry.busBits << ", window " << window);
            Job job = NewJob(geometry);
            RunWholeJob(job.WindowBlocks(window));
        }
    }
}

TEST(Streaming, LeavesToTheEngineADeviceWhoseBlocksTheRingCannotCarry)
{
    // Each case breaks the one condition named beside it. A page of 512 + 18 = 530 bytes is 132.5
    // words; a block of 32 x 532 = 17024 bytes is 33.25 times 512.
    const sim::Geometry cases[] = {
        {.pagesPerBlock = 16, .mainWords = 8192, .spareWords = 448}, // three pages overfill the ring
        {.pagesPerBlock = 256, .mainWords = 512, .spareWords = 18},  // a page is not whole 32-bit words
        {.pagesPerBlock = 32, .mainWords = 512, .spareWords = 20},   // a block is not whole sectors
        {.pagesPerBlock = 2, .mainWords = 2048, .spareWords = 512},  // a block is smaller than a ring buffer
    };
    for (sim::Geometry geometry : cases) {
        SCOPED_TRACE(testing::Message() << geometry.pagesPerBlock << " pages of " << geometry.PageBytes());
        geometry.blocks = 64;
        Job job(kSkip);
        RunWholeJob(job.Geometry(geometry).Controller(kStreaming).PatternBlocks(6));

        // The stand-ins' ring forgives what the controller's does not, so the bytes alone cannot show it.
        job.BeforeRun([](sim::Programmer& programmer) { programmer.TheHost().recordCalls = true; });
        // Possible without a new erase because RunWholeJob ends with one.
        ASSERT_TRUE(job.Program());
        EXPECT_THAT(job.Programmer().TheHost().calls,
                    testing::Not(testing::Contains(testing::StartsWith("MassStorageCtrl"))));
    }
}

TEST_P(EveryPath, ServesARoutedAdapterAndEachDeviceFlag)
{
    using enum DeviceFlag;
    Job routed = NewJob();
    routed.Description().device.adapter = sim::kRoutedAdapter;
    RunWholeJob(routed);

    // One flag at a time in a fresh job, so a failure belongs to the flag that the trace prints in
    // hexadecimal.
    for (DeviceFlag flag :
         {RepeatReadConfirm, MaskedAddressCycles, StatusAfterEveryPage, PulseCeAfterCommand, ResetInIdLoop,
          ResetBeforeRead, OneResetAfterErase, ResetAfterVerifiedBlock, ResetBeforeMarkRead, EraseThroughScheme,
          RepeatIdAndStatus, NoPageEngine, MarkInLastPage, MaskedVerifyAddress, Supply3First}) {
        SCOPED_TRACE(testing::Message() << std::hex << static_cast<u64>(flag));
        Job job = NewJob();
        RunWholeJob(job.Flag(flag));
    }
}

TEST_P(EveryPath, FailsExactlyTheFaultySocket)
{
    // The first page of the image, then the first, a middle and the last page of block 2, then the
    // last page of the image.
    const std::pair<u32, u32> places[] = {{0, 0}, {2, 0}, {2, 31}, {2, 63}, {5, 63}};
    for (Fault::Kind kind : {Fault::Program, Fault::Hang, Fault::Flip}) {
        for (auto [block, page] : places) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " at " << block << "/" << page);
            Job job = NewJob();
            job.Plant(Dut2, {kind, block, page, 10, 0x01}).ProgramAndVerify();
            EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut2));
            // A flipped bit does not disturb programming and shows up in the verify. A failed or
            // hanging page is blamed on the program operation.
            EXPECT_EQ(job.FailedOperation(Dut2), kind == Fault::Flip ? OP_VERIFY : OP_PROGRAM);
            EXPECT_TRUE(job.HoldsImageBlock(Dut3, 5, 5));
            if (kind == Fault::Flip) {
                // The address is that of the page; the flipped byte 10 is not added.
                EXPECT_EQ(job.FailedAddress(Dut2), AddressOf(block, page));
            } else if (page == 31) {
                // Only the stream names the page itself; the other paths name the one at which they ask.
                const bool streamed = GetParam().version == kStreaming.version;
                EXPECT_EQ(job.FailedAddress(Dut2), AddressOf(block, streamed ? 31 : 32));
            }
        }
    }

    Job job = NewJob();
    // Block 9 lies behind the six-block image, so the fault is met only if the erase goes beyond
    // the image.
    job.Plant(Dut3, {Fault::Erase, 9}).Run({Erase});
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut3));
    EXPECT_EQ(job.FailedAddress(Dut3), AddressOf(9, 0));
}

TEST_P(EveryPath, ToleratesBitErrorsUpToTheAllowance)
{
    for (u32 allowed : {1, 4, 15, 16}) {
        SCOPED_TRACE(allowed);
        Job job = NewJob();
        job.Parameter("Error bits allowed in one page", allowed);
        // With an allowance of 4, DUT 1 gets 4 wrong bits and passes, DUT 2 gets 5 and fails, and
        // DUT 4 fails with 100. Each fault flips one bit in a byte of its own, so bytes and bit
        // errors count alike.
        for (auto [dut, errors] : {std::pair{Dut1, allowed}, {Dut2, allowed + 1}, {Dut4, 100u}}) {
            for (u32 byte = 0; byte < errors; ++byte)
                job.Plant(dut, {Fault::Flip, 1, 7, byte, 0x10});
        }
        job.ProgramAndVerify();
        EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut2, Dut4));
    }
}

TEST(DirectVerify, BlamesBitErrorsOnlyOnTheSocketsThatHaveThem)
{
    Job job(kSkip);
    job.Blocks(64).PatternBlocks(3).Controller(kStandard).Parameter("Error bits allowed in one page", 4);
    for (u32 byte = 0; byte < 5; ++byte)
        job.Plant(Dut2, {Fault::Flip, 1, 7, byte, 0x01});
    // Shares the wrong byte 0 with DUT 2, but one error is within the allowance of 4. The log
    // counts sockets the other way round: DUT 2 is Skt3 and DUT 1 is Skt4.
    job.Plant(Dut1, {Fault::Flip, 1, 7, 0, 0x01}).ProgramAndVerify();
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut2));
    EXPECT_THAT(job, Logged("Verify blk 1 page 7 - fail Skt3 (5 bit-errors)"));
    for (const char* passed : {"fail Skt4", "fail Skt2", "fail Skt1"})
        EXPECT_THAT(job, testing::Not(Logged(passed)));
}

TEST_P(EveryPath, VerifyAfterProgrammingStillFindsAWrongBit)
{
    Job job = NewJob();
    job.Parameter("Verify After Programming", 1).Plant(Dut1, {Fault::Flip, 3, 9, 100, 0x04}).ProgramAndVerify();
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut1));
}

TEST_P(EveryPath, StopsAtASystemEvent)
{
    Job job = NewJob();
    // The event comes late enough for block 0 to be complete and early enough to leave block 5
    // erased, on each of the three paths.
    job.Description().systemEventAt = 4;
    EXPECT_FALSE(job.Program());
    EXPECT_EQ(job.Report().operations.back().result, static_cast<int>(Result::Aborted));
    EXPECT_TRUE(job.HoldsImageBlock(Dut1, 0, 0));
    EXPECT_TRUE(job.IsErased(Dut1, 5));
}

TEST_P(EveryPath, CrossesTheDieBoundaryInEachSocketsOwnPlace)
{
    const auto twoDies = [] {
        Job job = NewJob();
        // Two dies of 32 blocks. Two bad blocks put image block 30 of DUT 1 at block 32, on the
        // second die, while DUT 2 has it at 30, still on the first.
        job.Description().device.dies = {{0xF1, PIN_NAME_E{8}, 32}, {0xF1, PIN_NAME_E{26}, 32}};
        job.Flag(DeviceFlag::SubtractStartBlock).PatternBlocks(34).BadBlocks(Dut1, {3, 4}).BadBlocks(Dut3, {32});
        return job;
    };
    Job job = twoDies();
    ASSERT_TRUE(job.Run({Id, Erase, Blank, Program, Verify}));
    for (u32 logical = 28; logical < 34; ++logical) {
        EXPECT_TRUE(job.HoldsImageBlock(Dut1, logical + 2, logical));
        EXPECT_TRUE(job.HoldsImageBlock(Dut2, logical, logical));
        // Block 32 of DUT 3 is bad, so the comparison adds one from image block 32 on: 31 stays at
        // 31 and 32 goes to 33.
        EXPECT_TRUE(job.HoldsImageBlock(Dut3, logical + (logical >= 32), logical));
    }
    ASSERT_TRUE(job.Read(Dut1));
    EXPECT_TRUE(std::ranges::equal(std::span(job.ReadBack()).first(job.Image().size()), job.Image()));

    // The last page before the die is switched, in a socket that then sits out.
    Job faulty = twoDies();
    faulty.Plant(Dut2, {Fault::Program, 30, 63}).Program();
    EXPECT_THAT(faulty.FailedDuts(), ElementsAre(Dut2));
    // Asked before the switch: the direct path names the first page on the next die, the engine the block's end.
    const bool direct = GetParam().version == kStandard.version;
    EXPECT_EQ(faulty.FailedAddress(Dut2), direct ? AddressOf(30, 0) : AddressOf(30, 64));
}

TEST_P(EveryPath, ProgramsVerifiesAndReadsTheOtpArea)
{
    Job job = NewJob(kServedDevice, kNone);
    job.Description().device.otp = {{0x29, 0x17, 0x04, 0x19}, 0x30, 0x10};
    job.Description().device.otpSectors = {{.imageBlock = 5, .otpBlock = 0, .page = 0, .column = 0}};
    ASSERT_TRUE(job.Run({Blank, Program, Verify}));
    EXPECT_FALSE(job.Run({Erase, Blank})) << "no erase reaches the OTP area";

    ASSERT_TRUE(job.Read(Dut2));
    const u32 blockBytes = job.Geometry().BlockBytes();
    // The sector table sends image block 5, the last of six, to the OTP area. The read must put it
    // back at offset 5 x blockBytes, where the image has it.
    EXPECT_TRUE(std::ranges::equal(std::span(job.ReadBack()).subspan(5 * blockBytes, blockBytes),
                                   std::span(job.Image()).last(blockBytes)));
}

TEST_P(EveryPath, SkipsFreePagesOfTheImageThatIsThereNow)
{
    for (const char* parameter : {"Skip Free Pages", "Skip Last Free Space"}) {
        Job job = NewJob();
        job.KeepModule().Parameter(parameter, 1).Plant(Dut1, {Fault::Program, 1, 63});
        // The page becomes free in the image, so the program fault planted there is met only if
        // the page is programmed after all.
        std::ranges::fill(job.ImagePage(1, 63), 0xFF);
        ASSERT_TRUE(job.ProgramAndVerify());

        // The same page now holds data while the module stays loaded. A list of free pages kept
        // from the first image would leave it out and fail the comparison below.
        job.NewDevices().Patch(1, 63, 0, {0x12});
        ASSERT_TRUE(job.Program());
        EXPECT_TRUE(job.HoldsImageBlock(Dut1, 1, 1));
    }
}

TEST_P(EveryPath, NeverPassesAnImageThatMarksABlockBad)
{
    Job job = NewJob();
    // The patched byte is the first behind the 2048 main bytes of page 1. The paths notice it by
    // different checks, hence the two log lines.
    EXPECT_FALSE(job.Patch(2, 1, 2048, {0x00}).ProgramAndVerify());
    if (GetParam().version == kStreaming.version)
        EXPECT_THAT(job, Logged("Inconsistent Bad Block Info: Block 2 was 0x0, now it's 0xF"));
    else
        EXPECT_THAT(job, Logged("Datafile has invalid bad block mark: blk=2, page=1"));
}

} // namespace

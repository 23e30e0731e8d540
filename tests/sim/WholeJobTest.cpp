/*
 * Runs whole device jobs against a simulated host and board with four sockets, and compares what
 * the devices hold afterwards with the image. Most tests chain the settings of a Job, run a list
 * of operations and then ask the job for blocks, failed sockets and log lines; two build a
 * sim::Programmer themselves. Hooks handed to BeforeRun reach the host before the run, which is
 * how a test raises an error or misbehaves in the middle of one.
 */
#include "host/LM_Phapi.h"
#include "tests/support/Job.h"

#include <gtest/gtest-spi.h>

using enum Operation;
using testing::ElementsAre;

namespace {

// Number of the bad block scheme given to each Job here; under it an image block that meets a bad
// block moves on to the next good one.
constexpr u32 kSkip = 0x01;

TEST(WholeJob, EveryControllerPutsTheImageAroundTheBadBlocksOfEveryKindOfDevice)
{
    // Four geometries with three controllers make twelve jobs, and the trace names the pair that
    // failed.
    for (const sim::Geometry& geometry : {kServedDevice, kSmallPageDevice, kWideDevice, kWideSmallPageDevice}) {
        for (sim::Controller controller : {kStandard, kAccelerated, kStreaming}) {
            SCOPED_TRACE(
                Format("%u words of %u bits, FPGA %X", geometry.mainWords, geometry.busBits, controller.version));
            Job job(kSkip);
            job.Geometry(geometry).Controller(controller).PatternBlocks(5).WindowBlocks(3);
            // With blocks 1 and 2 bad, DUT 2 takes image blocks 0 to 4 at 0, 3, 4, 5 and 6. DUT 1
            // starts with old data in block 3, so the blank check passes only because the erase
            // runs before it.
            job.BadBlocks(Dut2, {1, 2}).BadBlocks(Dut4, {4}).Preload(Dut1, 3, 7, BytesOf("old"));
            ASSERT_TRUE(job.Run({Id, Erase, Blank, Program, Verify}));
            EXPECT_THAT(job.ProgrammedBlocks(Dut2), ElementsAre(0, 3, 4, 5, 6));
            EXPECT_TRUE(job.HoldsImageBlock(Dut1, 3, 3));
            EXPECT_TRUE(job.HoldsImageBlock(Dut2, 3, 1));
            EXPECT_TRUE(job.HoldsImageBlock(Dut4, 5, 4));
            ASSERT_TRUE(job.Read(Dut2));
            // The read goes through the socket with the gap at blocks 1 and 2, so equality shows
            // that the gap is closed again.
            EXPECT_TRUE(job.ReadBack() == job.Image());
        }
    }
}

TEST(WholeJob, AStreamingControllerIsHandedStreamedWindowsOfTheSelectedBlocks)
{
    // Leaving out block 2 of 0 to 4 splits the stream into two runs. The later blocks keep their
    // places: image block 3 does not slide down to 2.
    Job job(kSkip);
    ASSERT_TRUE(job.Geometry(kSmallDevice).Controller(kStreaming).PatternBlocks(5).Deselect(2).ProgramAndVerify());
    EXPECT_THAT(job, Printed("PV_SS runs blk 0 to 1"));
    EXPECT_THAT(job, Printed("PV_SS runs blk 3 to 4"));
    EXPECT_THAT(job.ProgrammedBlocks(Dut1), ElementsAre(0, 1, 3, 4));
}

TEST(WholeJob, TablesAndDevicesAgreeOnAdapterDiesAndOtpArea)
{
    Job job(kSkip);
    job.Geometry({.blocks = 32, .pagesPerBlock = 16}).PatternBlocks(6).BadBlocks(Dut2, {1});
    sim::DeviceDescription& device = job.Description().device;
    device.adapter = sim::kRoutedAdapter;
    // The dies hold 4 and 28 blocks, 32 together. DUT 2 has block 1 bad, so its image block 3
    // lands on block 4, the first of the second die.
    device.dies = {{0xF1, PIN_NAME_E{176}, 4}, {0xDA, PIN_NAME_E{175}, 28}};
    device.flags = {DeviceFlag::SubtractStartBlock};
    device.otp = {.entry = {0x29, 0x17}, .readConfirm = 0x30};
    device.otpSectors = {{.imageBlock = 5, .otpBlock = 0, .page = 2, .column = 0}};
    ASSERT_TRUE(job.Run({Id, Erase, Blank, Program, Verify}));
    EXPECT_TRUE(job.HoldsImageBlock(Dut1, 3, 3));
    EXPECT_TRUE(job.HoldsImageBlock(Dut2, 4, 3));
    // Image block 5 starts at OTP page 2, so its last page, 15 of 0 to 15, is found at OTP page
    // 17.
    EXPECT_TRUE(std::ranges::equal(job.Device(Dut4).Otp(0, 17, 2112), job.ImagePage(5, 15)));
}

TEST(WholeJob, AnImageWithoutSpareAreasIsPaddedAndReadsBackInItsOwnLayout)
{
    std::vector<u8> image(3 * 512, 0x11);
    image.back() = 0x22;
    sim::Programmer programmer({.image = image,
                                .spareInImage = false,
                                .operations = {Program, Verify, Read, Verify},
                                .device = {{.blocks = 200, .pagesPerBlock = 32, .mainWords = 512, .spareWords = 16}},
                                .parameters = {{"Bad block handling type", 0u}},
                                .sockets = {std::nullopt, sim::Specimen{}}});
    // Three pages of 512 bytes gain 16 spare bytes each: 3 x 528 = 1584.
    EXPECT_STREQ(programmer.TheHost().InfoStringGet(FlashProgAPI::kInfoImageSize), "1584");
    EXPECT_TRUE(programmer.RunJob().Passed());
    // Bytes 510 and 511 end the image, and byte 512 is the first of the padded spare area.
    EXPECT_THAT(programmer.Device(Dut2)->Page(0, 2), HasBytesAt(510, "\x11\x22\xFF"));
    image.resize(200 * 32 * 512, 0xFF);
    EXPECT_TRUE(programmer.ReadBack() == image);
}

TEST(WholeJob, AFailedSocketStaysOffUntilTheNextDevicesAndTheFirstFailedOperationEndsTheJob)
{
    Job job(kSkip);
    job.Geometry(kSmallDevice).PatternBlocks(3).KeepModule().Sockets({Dut1, Dut3}).Plant(Dut3, {Fault::Program, 1, 9});
    EXPECT_FALSE(job.ProgramAndVerify());
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut3));
    EXPECT_THAT(job.ProgrammedBlocks(Dut3), ElementsAre(0, 1));
    EXPECT_FALSE(job.HoldsImageBlock(Dut3, 1, 1));

    EXPECT_TRUE(job.NewDevices().ProgramAndVerify());
    EXPECT_THAT(job, testing::Not(Logged("FPGA version")));

    // The devices are still programmed, so the blank check fails and the erase behind it must not
    // run. One reported operation and an intact block 2 show that.
    EXPECT_FALSE(job.Run({Blank, Erase}));
    EXPECT_EQ(job.Report().operations.size(), 1u);
    EXPECT_TRUE(job.HoldsImageBlock(Dut3, 2, 2));
}

TEST(WholeJob, AFatalErrorFailsEverySocketAndTheSuppliesGoOff)
{
    Job job(kSkip);
    job.Geometry(kSmallDevice).KeepModule().Patch(2, 1, 2048, {0x00});
    EXPECT_FALSE(job.Program());
    EXPECT_THAT(job, EndedWithError(553));
    EXPECT_EQ(job.FailedDuts().size(), 4u);
    EXPECT_FALSE(job.Programmer().TheBoard().Sockets().IsPowered());
}

TEST(WholeJob, AReadThatEndsInAFatalErrorGivesTheHostItsOwnCheckBack)
{
    Job job(kSkip);
    int checks = 0;
    job.Geometry(kSmallDevice).BeforeRun([&](sim::Programmer& programmer) {
        programmer.TheHost().onSystemCheck = [&] {
            if (++checks == 1)
                programmer.TheHost().ExceptionThrow(553, __LINE__, __FILE__, "in the middle of the read");
        };
    });
    EXPECT_FALSE(job.Read(Dut1));
    EXPECT_THAT(job, EndedWithError(553, "in the middle of the read"));
    // The hook raises at its first call only. This direct call reaches it again, making the count
    // 2, only if the failed read has put the host's own check back.
    job.Programmer().TheHost().SysEvtChk();
    EXPECT_EQ(checks, 2);
}

TEST(WholeJob, TheFixtureFailsATestOnALeakOrAViolation)
{
    // The job lives inside the lambda, so its closing checks run while the macro is still
    // collecting failures. The macro wants exactly one failure with the given text.
    const auto runWith = [](void (*misdeed)(sim::Host&)) {
        Job job(kSkip);
        job.Geometry(kSmallDevice).BeforeRun([&](sim::Programmer& programmer) {
            programmer.TheHost().onSystemCheck = [&] { misdeed(programmer.TheHost()); };
        });
        job.PowerCycle();
    };
    EXPECT_NONFATAL_FAILURE(runWith([](sim::Host& host) { host.MemAlloc(7); }), "7 bytes of host memory");
    EXPECT_NONFATAL_FAILURE(runWith([](sim::Host& host) { host.MemFree(&host); }), "given back twice");
    EXPECT_NONFATAL_FAILURE(runWith([](sim::Host&) { LM_Phapi::AlignedBufGet(8); }), "private heap");
    EXPECT_NONFATAL_FAILURE(runWith([](sim::Host&) { platform::Read32(0); }), "no register");
    EXPECT_NONFATAL_FAILURE(runWith([](sim::Host&) { platform::MaskInterrupts(); }), "interrupts masked");
}

TEST(WholeJob, TheHostsMemoryIsFullOfJunk)
{
    sim::Programmer programmer({});
    void* space = nullptr;
    const u32 bytes = programmer.TheHost().WorkSpaceGet(&space);
    ASSERT_EQ(bytes, 192 * 0x21000u);
    for (u8 byte : {static_cast<u8*>(space)[bytes - 1], *static_cast<u8*>(programmer.TheHost().MemAlloc(1))})
        EXPECT_THAT(byte, testing::Not(testing::AnyOf(0x00, 0xFF)));
}

} // namespace

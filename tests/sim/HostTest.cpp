/*
 * Checks what the simulated host tells the programming module and what it records about a job. A
 * Programmer is set up with operations, a device, parameters and sockets; the tests then either
 * run the whole job and study its report, or call the host's functions directly as the module
 * would. Socket states, block selections and the record of parameters asked for live in the host
 * and carry over from one call to the next, so the order of the calls within a test matters.
 */
#include "tests/support/Job.h"

using enum Operation;
using sim::map::Register;
using testing::ElementsAre;

namespace {

constexpr sim::Geometry kFewBlocks = {.blocks = 40, .pagesPerBlock = 16};

/// The host's answers to CurrentOpGet, each time it changes, and to JobTypeGet, during a job of `operations`.
std::pair<std::vector<u32>, u32> Announced(std::vector<Operation> operations)
{
    sim::Programmer programmer({.operations = std::move(operations),
                                .device = {kFewBlocks},
                                .parameters = {{"Bad block handling type", 0u}},
                                .sockets = {sim::Specimen{}}});
    sim::Host& host = programmer.TheHost();
    std::vector<u32> current;
    // No real job type is expected to have this value, so it would show that the callback never
    // ran.
    u32 jobType = ~0u;
    // Called by the host while the job runs. Only changes of the operation are kept, so repeated
    // checks within one operation add a single entry.
    host.onSystemCheck = [&] {
        if (current.empty() || current.back() != *host.CurrentOpGet())
            current.push_back(*host.CurrentOpGet());
        jobType = host.JobTypeGet();
    };
    EXPECT_TRUE(programmer.RunJob().Passed());
    return {current, jobType};
}

TEST(Host, TellsTheModuleWhichOperationRunsAndWhetherTheJobPrograms)
{
    const auto [current, jobType] = Announced({Erase, Blank, Program, Verify, Read, Verify});
    // A verify is announced by what came before it: 10 after a program, 13 after a read and, in
    // the job below, 5 when neither has run.
    EXPECT_THAT(current, ElementsAre(2, 1, 3, 10, 6, 13));
    EXPECT_EQ(jobType, 1u);

    const auto [plainVerify, otherJob] = Announced({Erase, Verify});
    EXPECT_THAT(plainVerify, ElementsAre(2, 5));
    EXPECT_EQ(otherJob, 0u);
}

TEST(Host, SwitchesAReportedSocketOffForTheRestOfTheJob)
{
    sim::Programmer programmer({.sockets = {sim::Specimen{}, sim::Specimen{}, std::nullopt, sim::Specimen{}}});
    sim::Host& host = programmer.TheHost();
    // Bits 12 to 15 of the socket control register, bit 12 for DUT 1.
    const auto dutMask = [&] { return programmer.TheBoard().Peek(Register(RegisterId::SocketControl)) >> 12 & 0xF; };
    // The third socket is empty, so bits 0, 1 and 3 are set: 0xB.
    ASSERT_EQ(dutMask(), 0xBu);

    EXPECT_TRUE(host.MisCompareReport(OP_PROGRAM, DutBit(Dut2), 0x3007, 0));
    EXPECT_EQ(dutMask(), 0x9u);
    // A socket switched off by a failure report must ignore this, or a failed device would rejoin
    // the job.
    host.DutStateSet(DutState::On, SocketOf(Dut2));
    EXPECT_EQ(host.DutStateGet(SocketOf(Dut2)), DutState::Off);
    // A socket that the module switched off itself comes back.
    host.DutStateSet(DutState::Off, SocketOf(Dut1));
    host.DutStateSet(DutState::On, SocketOf(Dut1));
    EXPECT_EQ(dutMask(), 0x9u);

    EXPECT_TRUE(host.MisCompareReport(OP_VERIFY, DutBit(Dut1), 0, 0));
    // The result tells whether a socket is still on. Dut4 was the last one, so the module learns
    // here that nothing is left to work on.
    EXPECT_FALSE(host.MisCompareReport(OP_VERIFY, DutBit(Dut4), 0, 0));
    EXPECT_EQ(dutMask(), 0u);
}

TEST(Host, ShowsTheImagePaddedToTheImageAreaAndSelectsNoBlockOutsideTheDevice)
{
    // Three blocks of 16 pages of 528 bytes: 25344 bytes.
    sim::Programmer programmer({.image = std::vector<u8>(100, 0x11),
                                .device = {{.blocks = 3, .pagesPerBlock = 16, .mainWords = 512, .spareWords = 16}}});
    sim::Host& host = programmer.TheHost();
    // The size reported is that of the image itself, before padding.
    EXPECT_STREQ(host.InfoStringGet(FlashProgAPI::kInfoImageSize), "100");

    std::vector<u8> buffer(300, 0x00);
    ImagePageInfo window = ImagePageInfo::Over(buffer.data(), buffer.size());
    // The image ends at byte 100; the rest of the window must be overwritten with 0xFF, which is
    // why the buffer starts out as zeros.
    EXPECT_EQ(host.ImageBufGet(0, &window, 300), 300u);
    EXPECT_THAT(buffer, HasBytesAt(98, "\x11\x11\xFF\xFF"));
    EXPECT_EQ(buffer.back(), 0xFF);
    // Only 200 bytes remain before the end of the image area, so fewer than the 300 requested are
    // returned; at the very end it is 0.
    EXPECT_EQ(host.ImageBufGet(25344 - 200, &window, 300), 200u);
    EXPECT_EQ(host.ImageBufGet(25344, &window, 300), 0u);

    host.BlockSelectSet(BlockMap::Erase, 1, false);
    // Blocks run from 0 to 2, so selecting block 3 has no effect. The erase and program maps are
    // separate: block 1 was dropped from the first only.
    host.BlockSelectSet(BlockMap::Program, 3, true);
    EXPECT_FALSE(host.BlockSelectGet(BlockMap::Erase, 1));
    EXPECT_TRUE(host.BlockSelectGet(BlockMap::Program, 1));
    EXPECT_TRUE(host.BlockSelectGet(BlockMap::Erase, 2));
    EXPECT_FALSE(host.BlockSelectGet(BlockMap::Program, 3));
}

TEST(Host, AReportQuotesTheLineThatTheModulePostedJustBeforeItAndNoOther)
{
    using sim::Fault;
    // Each socket gets its own fate: three bad blocks where two are allowed, a wrong ID, a block
    // that fails to erase, and no defect at all.
    sim::Programmer programmer({.operations = {Erase},
                                .device = {{.blocks = 40, .pagesPerBlock = 16, .maxBad = 2}},
                                .parameters = {{"Bad block handling type", 1u}},
                                .sockets = {sim::Specimen{.badBlocks = {5, 6, 7}}, sim::Specimen{.id = {0x20, 0x00}},
                                            sim::Specimen{.faults = {{Fault::Erase, 9}}}, sim::Specimen{}}});
    const sim::JobReport report = programmer.RunJob();
    // Both value calls throw if there is no socket or no failure, so a missing report fails the
    // test instead of being read.
    const auto failure = [&](int dut) { return report.sockets[dut].value().failure.value(); };

    EXPECT_EQ(failure(Dut1).operation, OP_READ);
    // The posted line counts sockets the other way round: its Skt4 is Dut1.
    EXPECT_EQ(failure(Dut1).reasons[Dut1], "To many bad blocks on Skt4, need:4 blocks");
    // The safety ID check posts its line, then reads the IDs; it names the failed sockets only after the report.
    EXPECT_EQ(failure(Dut2).operation, OP_ID_CHECK);
    EXPECT_EQ(failure(Dut2).reasons[Dut2], "");
    // The erase posts nothing: the lines of the power-up explain none of its reports.
    EXPECT_EQ(failure(Dut3).operation, OP_ERASE);
    EXPECT_EQ(failure(Dut3).reasons[Dut3], "");
    EXPECT_FALSE(report.sockets[Dut4]->failure);
}

TEST(Host, NamesTheParametersThatTheModuleNeverAskedForOrAskedForOnlyAsTheOtherKind)
{
    // Names must match to the letter, case included, so the first two spellings of the limit are
    // never asked for. The third is right but holds a text where a number is wanted. Had a limit
    // of 2 been taken, the three bad blocks would fail the job.
    sim::Programmer programmer({.operations = {Id},
                                .device = {kFewBlocks},
                                .parameters = {{"Bad block handling type", 1u},
                                               {"BB: max alowed", 2u},
                                               {"bb: max allowed", 2u},
                                               {"BB: max allowed", "2"},
                                               {"Check BB Marker In DataFile", 0u},
                                               {"Verify Level", "100"}},
                                .sockets = {sim::Specimen{.badBlocks = {5, 6, 7}}}});
    sim::JobReport report = programmer.RunJob();
    // The limit stays at the device's 20.
    EXPECT_TRUE(report.Passed());
    EXPECT_THAT(report.unreadParameters, ElementsAre("BB: max alowed", "bb: max allowed"));
    EXPECT_THAT(report.mistypedParameters, ElementsAre("BB: max allowed", "Verify Level"));

    // Asked for both ways, a parameter counts as read; a number asked for as a text does not.
    char* text = nullptr;
    // The value is a text, so this request succeeds and takes the parameter off the mistyped list.
    EXPECT_TRUE(programmer.TheHost().SFStringGet("Verify Level", &text));
    EXPECT_FALSE(programmer.TheHost().SFStringGet("bb: max allowed", &text));
    // No second job is run: the report is drawn up again and takes in the two requests just made.
    report = programmer.Report();
    EXPECT_THAT(report.unreadParameters, ElementsAre("BB: max alowed"));
    EXPECT_THAT(report.mistypedParameters, ElementsAre("BB: max allowed", "bb: max allowed"));
}

} // namespace

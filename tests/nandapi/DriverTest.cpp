/*
 * Exercises the NAND driver on simulated boards that carry different FPGA builds. A Bench
 * registers the host and initializes the driver, then InitPins chooses the control pins and
 * Configure sets the page layout of the state machine. The tests look at the registers and RAMs
 * that the driver wrote, or make bits stick to provoke an error. ErrorOf turns an error into its
 * number and text, and an empty string stands for success.
 */
#include "nandapi/NANDHardwareAPI.h"
#include "tests/support/Rig.h"

using namespace sim;
using namespace testing;

namespace {

constexpr BoardAddress kControl = map::Register(RegisterId::Control);

// Not a GoogleTest fixture: each case constructs its own Bench, with the FPGA build it needs as
// the argument.
struct Bench : Rig {
    using Rig::Rig;

    /// The error of Initialize.
    std::string Start(bool legacy = true)
    {
        LM_Phapi::LMRegisterAPI(&host);
        return ErrorOf([&] { driver->Initialize(&host, legacy); });
    }

    std::string InitPins(u32 we, u32 oe, u32 ale, u32 cle)
    {
        return ErrorOf(
            [&] { driver->InitPins(PIN_LEGACY_CE, PIN_NAME_E{we}, PIN_NAME_E{oe}, PIN_NAME_E{ale}, PIN_NAME_E{cle}); });
    }

    std::string Configure(NAND_API_PARMS parms)
    {
        return ErrorOf([&] { driver->SM_InitNandParameters(&parms); });
    }

    // As a member of the derived class it is destroyed before the Rig, so the driver's destructor
    // can still write to the board.
    HeapPtr<NANDHardwareAPI> driver{NANDHardwareAPI::CreateObj()};
};

TEST(Driver, TellsTheFpgaBuildsApart)
{
    // A build is a version and a revision. The line about the build is logged before the verdict,
    // so refused builds have one too. Version 7 is below the 8 that a standard FPGA needs, and the
    // accelerated builds are refused by revision: 2 is obsolete for 0xF111, 3 is accepted for
    // 0xF110.
    const struct {
        Controller build;
        const char *lastLine, *error;
        bool engine = false, externalPins = false, streaming = false;
    } cases[] = {
        {{0x0007, 0},
         "I expect to see a standard FPGA version 8 or higher, but this is version 0x7",
         "553 wrong FPGA version"},
        {{0x0008, 9}, "Using standard FPGA (0x8)", ""},
        {{0xF019, 0}, "Using Nandx16 TSOP FPGA (0xF019)", ""},
        {{0xF200, 6}, "FPGA version (0xF200; revision 6)", ""},
        {{0xF111, 2}, "Using Nand accelerated FPGA (0xF111; revision 2)", "32 obsolete FPGA revision 0x2"},
        {{0xF110, 3}, "Using Nand accelerated FPGA (0xF110; revision 3)", "", true},
        {{0xF111, 5}, "Using Nand accelerated FPGA (0xF111; revision 5)", "", true, true},
        {{0xF112, 1}, "Using Nand-SS FPGA (0xF112; revision 1)", "32 obsolete FPGA revision 0x1"},
        {{0xF112, 6}, "Using Nand-SS FPGA (0xF112; revision 6)", "", true, false, true},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.lastLine);
        Bench bench(expected.build);
        EXPECT_EQ(bench.Start(), expected.error);
        EXPECT_EQ(bench.host.eventLog.back(), expected.lastLine);
        EXPECT_EQ(bench.driver->SpeedUpInstalled(), expected.engine);
        EXPECT_EQ(bench.driver->IsDUTSpecificCESupported(), expected.externalPins);
        EXPECT_EQ(bench.driver->IsSSSupported(), expected.streaming);
        EXPECT_EQ(bench.board.Misuse().Count(), 0u);
    }
}

TEST(Driver, SelfTestsFindAStuckBit)
{
    // Bit 0 sticks at 0 in one word at a time. Several addresses are the last word of a RAM, such
    // as 0x1FFC in 8 KB, so a self-test that stops short of the end would not find them.
    const std::tuple<Controller, BoardAddress, const char*> cases[] = {
        {kAccelerated, map::kCompareData, "32 FPGARegisterTest failed - code 1\n"},
        {kAccelerated, map::Register(RegisterId::DutData, 3), "32 FPGARegisterTest failed - code 5\n"},
        {kAccelerated, map::Register(RegisterId::PinControl9), "32 FPGARegisterTest failed - code 7\n"},
        {kAccelerated, map::kBlockRam + 0x1FFC, "32 Reset to solve: BRAM failed - code 1"},
        {kAccelerated, map::kSecondBuffer + 0x1FFC, "32 Reset to solve: BRAM failed - code 2"},
        {kAccelerated, map::kAddressRam + 0x3C, "32 Reset to solve: BRAM failed - code 51"},
        {kStreaming, map::kStreamingBuffers + 0x47FC, "32 Reset to solve: BRAM failed - code 2"},
    };
    for (const auto& [build, address, error] : cases) {
        Bench bench(build);
        bench.board.StickBits(address, 0x1, 0);
        EXPECT_EQ(bench.Start(), error);
        EXPECT_EQ(bench.host.BlocksHeld(), 0u);
    }
}

TEST(Driver, IsDestroyedQuietlyWhenTheMachineDoesNotReset)
{
    Bench bench(kAccelerated);
    bench.Start();
    bench.InitPins(166, 167, 165, 164);
    // The stuck bit makes the state machine look busy for good, so clearing it fails. The
    // destructor meets the same trouble but must not throw, since an exception that leaves a
    // destructor ends the program. It still has to reset the bus mode and free its heap block.
    bench.board.StickBits(map::kEngineControl, 0x1, 0x1);
    EXPECT_EQ(ErrorOf([&] { bench.driver->SM_Clear(); }), "32 Clear: SM busy fail");
    bench.driver.reset();
    EXPECT_EQ(bench.board.Peek(map::Register(RegisterId::BusMode)), 0u);
    EXPECT_EQ(LM_Phapi::HeapBytesHeld(), 0u);
}

TEST(Driver, RoutesThePinsThatTheEngineCanDrive)
{
    Bench bench(kAccelerated);
    bench.Start(false);
    bench.board.Poke(map::Register(RegisterId::StrobeConfig), 0xA4FF);
    ASSERT_EQ(bench.InitPins(186, 187, 190, 189), "");
    bench.driver->SM_SetSwitchMask(2, 1);
    EXPECT_EQ(bench.board.Peek(map::Register(RegisterId::StrobeConfig)), 0xA900u);
    EXPECT_EQ(bench.board.Peek(map::kEnginePins), 0x2C400000u);
    // Bit n of this mask is pin 160 + n: pins 186, 187, 189 and 190 give bits 26, 27, 29 and 30.
    EXPECT_EQ(bench.board.Peek(map::kSwitchMask2), 0x6C000000u);

    ASSERT_EQ(bench.InitPins(10, 5, 178, 177), "");
    bench.driver->SM_SetSwitchMask(2, 1);
    EXPECT_EQ(bench.board.Peek(map::kEnginePins), 0u);
    // Pins 177 and 178 are bits 17 and 18 here, while WE and OE now lie outside this range and
    // show up in the third mask.
    EXPECT_EQ(bench.board.Peek(map::kSwitchMask2), 0x60000u);
    EXPECT_EQ(bench.board.Peek(map::kSwitchMask3), 3u);

    // Each line breaks one rule. Pin 6 serves as WE but not as OE, pin 9 the other way round, and
    // 178 is good for ALE but not for CLE.
    EXPECT_EQ(bench.InitPins(6, 6, 178, 177), "33 unsupported setting for OE pin");
    EXPECT_EQ(bench.InitPins(9, 9, 178, 177), "33 unsupported setting for WE pin");
    EXPECT_EQ(bench.InitPins(6, 9, 165, 177), "33 unsupported setting for ALE pin");
    EXPECT_EQ(bench.InitPins(6, 9, 188, 178), "33 unsupported setting for CLE pin");
}

TEST(Driver, APlainFpgaLatchesOnAnyControlPinAndALegacyAdapterOnItsOwn)
{
    Bench bench;
    bench.Start(false);
    // 160 and 191 are the two ends of the accepted range; the next lines try the neighbours 159
    // and 192.
    EXPECT_EQ(bench.InitPins(6, 9, 160, 191), "");
    EXPECT_EQ(bench.InitPins(6, 9, 159, 164), "33 unsupported setting for ALE pin");
    EXPECT_EQ(bench.InitPins(6, 9, 165, 192), "33 unsupported setting for CLE pin");

    bench.Start(true);
    // A legacy adapter has fixed latch pins, 165 for ALE and 164 for CLE, so the swapped pair is
    // refused.
    EXPECT_EQ(bench.InitPins(166, 167, 164, 165), "32");
    bench.board.SetActiveDuts(0b0101);
    bench.driver->PinSet(PIN_LEGACY_CE, PIN_LOW);
    EXPECT_EQ(bench.board.Peek(kControl), 0b1010u);
    EXPECT_EQ(ErrorOf([&] { bench.driver->PinSet(PIN_LEGACY_CE, PIN_LEVEL_E{2}); }), "553");
}

TEST(Driver, ExternalPinsHaveABitForEachDut)
{
    Bench bench(kAccelerated);
    bench.Start();
    bench.board.Poke(map::Register(RegisterId::Mode), 0x8014);
    bench.driver->ExtPinEnable(true);
    bench.driver->ExtPinSet(PIN_NAME_E{8}, PIN_LOW, 0b0110);
    // A pin has four bits, one for each DUT. Mask 0b0110 pulls the middle two low, which leaves
    // the nibble 9 among bits that stay high.
    EXPECT_EQ(bench.board.Peek(map::kExternalPins), 0xF900F0u);
    EXPECT_EQ(bench.board.Peek(map::Register(RegisterId::Mode)), 0xC014u);
    EXPECT_EQ(ErrorOf([&] { bench.driver->ExtPinSet(PIN_NAME_E{229}, PIN_LOW, 1); }), "39");
}

TEST(Driver, CountingCompareNotesWhereEachDutCrossedItsAllowance)
{
    Bench bench;
    bench.Start();
    bench.InitPins(166, 167, 165, 164);
    const auto flip = [](u32 byte, u8 mask) { return Fault{Fault::Flip, 0, 0, byte, mask}; };
    // The compare below allows 2 wrong bits. DUT 0 has 1 after byte 3 and 3 after byte 9, so it
    // fails there, and byte 12 no longer matters. DUT 1 has exactly 2 and passes, DUT 2 has none,
    // and DUT 3 gets 3 at once in byte 15.
    const PerDut<std::vector<Fault>> faults = {
        {{flip(3, 0x01), flip(9, 0x81), flip(12, 0xFF)}, {flip(0, 0x11)}, {}, {flip(15, 0x07)}}};
    for (int dut : kDuts)
        bench.board.Sockets().Insert(dut, std::make_shared<NandDevice>(Chip{}, Specimen{.faults = faults[dut]}));
    bench.board.Sockets().SetPower(true);
    bench.board.SetActiveDuts(kAllDuts);
    bench.driver->PinSet(PIN_LEGACY_CE, PIN_LOW);
    bench.driver->CommandWrite(kCmdRead);
    for (int cycle = 0; cycle < 4; ++cycle)
        bench.driver->AddrWrite(0);
    bench.driver->CommandWrite(kCmdReadConfirm);
    // The chips need time to load the page before data can be read.
    bench.board.Wait(kMillisecond);

    const std::vector<u8> erased(16, 0xFF);
    PerDut<u32> first = {7, 7, 7, 7};
    EXPECT_EQ(bench.driver->DataCompareBuff8(erased.data(), 16, 2, first.data()), 0b1001);
    // The count of wrong bits is in the top byte and the position below it: 3 bits at byte 9 give
    // 0x03000009. The entries of DUTs that pass keep their old value, here 7.
    EXPECT_THAT(first, ElementsAre(0x03000009, 7, 7, 0x0300000F));
}

TEST(Driver, ConfiguresTheMachine)
{
    Bench bench(kAccelerated);
    bench.Start();
    ASSERT_EQ(bench.Configure({1056, 5, 16, 9, 1, 20}), "");
    EXPECT_EQ(bench.board.Peek(map::kEngineConfig), 0x1415u);
    EXPECT_EQ(bench.board.Peek(map::kEngineBusyWait), 960u);
    EXPECT_EQ(bench.Configure({1056, 5, 12, 0, 1, 0}), "32 unsupported data width");
    // The driver reads the register back after writing it, so a bit that does not take is
    // reported.
    bench.board.StickBits(map::kEngineConfig, 0x100, 0);
    EXPECT_EQ(bench.Configure({528, 3, 8, 0, 0, 0}), "32 SM_COUNT_REG verify fail");
}

TEST(Driver, FillsTheSecondBufferWhereEachBuildHasIt)
{
    // The start register finds the second buffer by bit 29 and the buffer size in bits 16 and up: 0x4000 for an 8-bit
    // bus from revision 4 on, else 0x1000; 0x1000 for a 16-bit bus from revision 4 on, else 0x800. The streaming build
    // counts no revision of that kind.
    const struct {
        Controller build;
        BoardAddress address;
        u32 bytes, start8, start16;
    } cases[] = {{{0xF111, 3}, map::kFpga + 0x11000, 0x1000, 0x30000000, 0x28000000},
                 {{0xF111, 4}, map::kFpga + 0x14000, 0x2000, 0x60000000, 0x30000000},
                 {kStreaming, map::kFpga + 0x1A400, 0x2400, 0x30000000, 0x28000000}};
    const std::vector<u8> data = {1, 2, 3, 4, 5};
    for (const auto& expected : cases) {
        Bench bench(expected.build);
        bench.Start();
        bench.driver->CopyData2BRAM(data.data(), true, data.size());
        EXPECT_EQ(bench.board.Peek(expected.address), 0x01020304u);
        // Bytes go into a word from the top down, and the last word is filled up with 0xFF.
        EXPECT_EQ(bench.board.Peek(expected.address + 4), 0x05FFFFFFu);
        EXPECT_EQ(bench.driver->SM_BufferBytes(), expected.bytes);

        bench.InitPins(166, 167, 165, 164);
        // For a 16-bit bus the stream address counts words, so the second half starts at 0x2400 /
        // 2 = 0x1200.
        for (auto [width, start, half] : {std::tuple{8u, expected.start8, 0x2400u}, {16u, expected.start16, 0x1200u}}) {
            bench.Configure({0x421, 4, width, 0, 1, 0});
            bench.driver->SM_SetSwitchMask(2, 1);
            bench.driver->SM_DataWriteBuff8(0x421, true);
            EXPECT_EQ(bench.board.Peek(map::kEngineStart), start | 0x421) << width;
            if (expected.build.version == kStreaming.version) {
                EXPECT_EQ(bench.board.Peek(map::kStreamAddress), half) << width;
            }
            // The first buffer starts at 0, so nothing but the length is left in the start
            // register.
            bench.driver->SM_DataCompareBuff8(0x421, false, false);
            EXPECT_EQ(bench.board.Peek(map::kEngineStart), 0x421u) << width;
            EXPECT_EQ(bench.board.Peek(map::kStreamAddress), 0u) << width;
        }
    }
}

TEST(Driver, RefusesToCopyMoreThanAPageBufferHolds)
{
    const std::pair<Controller, u32> cases[] = {{{0xF111, 3}, 0x1000}, {{0xF111, 4}, 0x2000}, {kStreaming, 0x2400}};
    for (const auto& [build, bytes] : cases) {
        Bench bench(build);
        bench.Start();
        // The spare 4 bytes keep a copy in whole words inside the vector even for the request that
        // is one byte too long.
        const std::vector<u8> data(bytes + 4, 0);
        EXPECT_EQ(ErrorOf([&] { bench.driver->CopyData2BRAM(data.data(), true, bytes + 1); }),
                  "553 page too large for the controller's page buffer");
        EXPECT_EQ(ErrorOf([&] { bench.driver->CopyData2BRAM(data.data(), true, bytes); }), "");
    }
}

TEST(Driver, AMachineThatDoesNotFinishFailsSockets)
{
    Bench bench(kAccelerated);
    bench.Start();
    bench.board.StickBits(map::kEngineResult, 0x02, 0x02);
    // Each row is the stuck status, the result of a write and the result of a compare. Only the
    // compare adds the result register, stuck at 0x02: 0x55 becomes 0x57. A status of 0x51 or 0x04
    // fails all sockets in both.
    const std::array<u8, 3> statusWriteCompare[] = {
        {0x00, 0x00, 0x02}, {0x50, 0x55, 0x57}, {0x51, 0xFF, 0xFF}, {0x04, 0xFF, 0xFF}};
    for (const auto& [status, write, compare] : statusWriteCompare) {
        bench.board.StickBits(map::kEngineControl, 0xFF, status);
        EXPECT_EQ(bench.driver->SM_ProgData_GetResult(), write);
        EXPECT_EQ(bench.driver->SM_VerData_GetResult(), compare);
    }
    bench.board.StickBits(map::kEngineResult, 0x100, 0x100);
    EXPECT_EQ(ErrorOf([&] { bench.driver->SM_VerData_GetResult(); }), "32 VerData_GetResult: invalid SM_COMP_Q_REG");
}

TEST(Driver, StreamPositionsWrapAroundThePageRam)
{
    Bench bench(kStreaming);
    bench.Start();
    bench.Configure({1056, 4, 16, 0, 1, 0});
    // The page RAM has 0x4800 bytes, so position 0x4802 wraps to byte 2, which is word 1 on a
    // 16-bit bus. The storage length is in bytes: 1056 words are 2112.
    bench.driver->SS_StartOp(OP_READ, 1056, 0x4802, false, true, true);
    EXPECT_EQ(bench.board.Peek(map::kStreamAddress), 1u);
    EXPECT_EQ(bench.board.Peek(map::kStorageLength2), 2112u);
    EXPECT_EQ(bench.board.Peek(map::kEngineStart), 0x20000000u + 1056);

    bench.board.Poke(map::kStreamRam + 0x47FC, 0x01020304);
    bench.board.Poke(map::kStreamRam, 0x05060708);
    std::vector<u8> copy(8);
    // The copy takes the last word of the RAM and goes on at its start.
    bench.driver->SS_CopyBRAMBuffer(copy.data(), 8, 0x47FC, false);
    EXPECT_THAT(copy, ElementsAre(1, 2, 3, 4, 5, 6, 7, 8));
    EXPECT_EQ(ErrorOf([&] { bench.driver->SS_CopyBRAMBuffer(copy.data(), 6, 0, false); }),
              "32 assert failed: (nBytes%4)==0");
}

TEST(Driver, TroubleWithTheMassStorageIsFatal)
{
    Bench bench;
    bench.Start();
    bench.board.StickBits(map::kStorageAddress, 0x8, 0x8);
    EXPECT_EQ(ErrorOf([&] { bench.driver->SS_MassStorageSetBRAMAddr(8192); }), "553 i=000\n");
    // The mask covers all four flags, so exactly one is set in each round. 0x400 has to come last:
    // it stays stuck and is the busy state that the two calls after the loop run into.
    for (u32 flag : {0x800, 0x1000, 0x2000, 0x400}) {
        bench.board.StickBits(map::kStorageControl, 0x3C00, flag);
        EXPECT_EQ(ErrorOf([&] { bench.driver->SD_MassStorageWaitDone(); }), "553") << flag;
    }
    EXPECT_EQ(ErrorOf([&] { bench.driver->SD_MassStorageLoad(16); }), "553");
    EXPECT_EQ(ErrorOf([&] { bench.driver->SS_MassStorageSetBRAMAddr(0); }), "553 SM_BUSY\n");
}

} // namespace

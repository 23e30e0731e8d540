/*
 * Drives a simulated programmer board through its registers and checks its bus cycles, its page
 * engine and its mass storage. Rig sets up a board with four devices; the free Read and Write
 * functions then reach it without naming it, so a Rig has to exist before the first access.
 * Command spells out bus cycles by hand, whereas Start hands a page to the engine and Finish polls
 * until it is idle. The tests then look at registers, device pages and the board's list of
 * misuses.
 */
#include "platform/Board.h"
#include "tests/support/Job.h"

using namespace sim;
using namespace platform;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace {

constexpr BoardAddress kControl = map::Register(RegisterId::Control);
constexpr u32 kWrite = 0x100, kCompare = 0x400, kFromBuffer = 0x20000, kInterleavedVerify = 0x20;

/// A board with four powered, enabled devices, driven through its registers alone.
struct Rig {
    explicit Rig(Controller controller = kAccelerated) : board(controller)
    {
        for (int dut : kDuts)
            board.Sockets().Insert(dut, std::make_shared<NandDevice>(Chip{{.blocks = 8}}));
        board.Sockets().SetPower(true);
        board.Sockets().SetPin(PIN_LEGACY_CE, PIN_LOW);
        board.SetActiveDuts(kAllDuts);
        // Bits set in this mask are left out of the comparison, so only the low byte of a word has
        // to match.
        Write16(map::kCompareMask, 0xFF00);
    }

    NandDevice& Device(int dut) { return *board.Sockets().Device(dut); }

    void Command(u8 command, std::initializer_list<u8> address = {})
    {
        // The control bits must stand before the port is written, as they decide how a device
        // takes the value: 0x10 makes it a command, 0x20 an address byte, 0 plain data. The
        // closing 0 lets the caller go on with data cycles.
        Write32(kControl, 0x10);
        Write16(map::kGangPort, command);
        Write32(kControl, 0x20);
        for (u8 byte : address)
            Write16(map::kGangPort, byte);
        Write32(kControl, 0);
    }

    /// Has the engine work on the first `bytes` bytes of page 0, from the first buffer or the stream.
    void Start(u32 control, u32 bytes = 8, u32 options = 0)
    {
        Write32(map::kSwitchMask1, 0xFF);
        Write32(map::kSwitchMask2, 0xF0);
        Write32(map::kEngineConfig, 0x314 | options);
        Write32(map::kEngineStart, bytes);
        // Written last because this starts the engine, which works with the masks, options and
        // length set above. Starting it with a cleared mask counts as misuse.
        Write32(map::kEngineControl, control);
    }

    /// The time-out nibble, once the engine is idle.
    u32 Finish()
    {
        // Nothing but these reads runs in the loop, so the board's clock has to advance through
        // them.
        while (Read32(map::kEngineControl) & 1) {
        }
        // Bit 0 stands for Dut1: a result of 0x3 means that Dut1 and Dut2 timed out.
        return Read32(map::kEngineControl) >> 4 & 0xF;
    }

    Board board;
};

// The same accesses run with and without tracing; data, access count and simulated time must
// agree, so that tracing never changes what is measured.
TEST(Board, BurstsGiveWhatSingleCyclesGive)
{
    std::vector<Effort> efforts;
    for (bool traced : {false, true}) {
        Rig rig;
        rig.board.TraceCycles(traced);
        rig.Device(Dut3).Plant(Fault{Fault::Flip, 0, 0, 40, 0x81});
        rig.Device(Dut4).Plant(Fault{Fault::Flip, 0, 0, 50, 0x01});
        rig.Command(0x80, {0, 0, 0, 0});
        for (u16 value = 0; value < 100; ++value)
            Write16(map::kGangPort, value);
        rig.Command(0x10);
        Spin(2000);
        rig.Command(0x00, {0, 0, 0, 0});
        rig.Command(0x30);
        Spin(250);

        std::map<u16, u16> mismatches;
        for (u16 value = 0; value < 100; ++value) {
            // Dut4 drops out before its flipped byte 50, so that flip must not show. Byte 70 is
            // compared with 0 and fails on the three devices left, 0x7, while byte 40 fails on
            // Dut3 alone, 0x4.
            if (value == 45)
                rig.board.SetActiveDuts(0x7);
            Write16(map::kCompareData, value == 70 ? 0 : value);
            if (const u16 duts = Read16(map::kGangPort))
                mismatches[value] = duts;
        }
        EXPECT_EQ(mismatches, (std::map<u16, u16>{{40, 0x4}, {70, 0x7}}));
        EXPECT_EQ(Read16(map::Register(RegisterId::DutReadBack, Dut2)), 99);
        // A hundred bytes have been read, so this is the next one, which was never programmed.
        EXPECT_EQ(Read16(map::kSinglePort), 0x00FF);
        efforts.push_back(rig.board.EffortSoFar());
    }
    EXPECT_EQ(efforts[0].accesses, efforts[1].accesses);
    EXPECT_EQ(efforts[0].nanoseconds, efforts[1].nanoseconds);
}

// Four port accesses are made, but only three are expected as cycles. The second reaches Dut1 and
// Dut3, 0x5, under the interrupt lock; the last has mask 0 because the power is off.
TEST(Board, CyclesReachOnlySocketsThatAreOnAndEnabled)
{
    Rig rig;
    rig.board.TraceCycles();
    rig.board.SetActiveDuts(0x7);
    Write16(map::kGangPort, 0xFF);
    Write16(map::Register(RegisterId::BusMode), 0x100);
    Write32(kControl, 0x2);
    {
        const InterruptLock lock;
        Write16(map::kGangPort, 0xFF);
    }
    Write32(map::Register(RegisterId::PinControl8), 0x40);
    Write16(map::kGangPort, 0x5A);
    Write32(map::Register(RegisterId::PinControl8), 0);
    rig.board.Sockets().SetPower(false);
    // With no powered device to drive the bus, the read returns the value written last.
    EXPECT_EQ(Read16(map::kSinglePort), 0x5A);

    std::vector<std::pair<int, bool>> cycles;
    for (const BusCycle& cycle : rig.board.Cycles())
        cycles.emplace_back(cycle.dutMask, cycle.interruptsMasked);
    EXPECT_THAT(cycles, ElementsAre(std::pair(0x7, false), std::pair(0x5, true), std::pair(0, false)));
}

TEST(PageEngine, TakesItsTimeAndCountsBitErrorsUpTo15)
{
    Rig rig;
    Write32(map::kBlockRam, 0x01020304);
    // This word belongs to Dut2: its data lands on page 5, while Dut1 and Dut4 stay on page 0,
    // where their flips are planted.
    Write32(map::kAddressRam + 8, 0x00000500);
    rig.Device(Dut1).Plant(Fault{Fault::Flip, 0, 0, 7, 0x07});
    for (u32 byte : {0, 1, 2})
        rig.Device(Dut4).Plant(Fault{Fault::Flip, 0, 0, byte, 0xFF});

    rig.Start(kFromBuffer | kWrite);
    EXPECT_EQ(rig.Finish(), 0u);
    EXPECT_GT(rig.board.Now(), kProgramTime);
    EXPECT_THAT(rig.Device(Dut2).Page(0, 5), StartsWithBytes("\x01\x02\x03\x04\0\0\0\0\xFF"));

    rig.Start(kFromBuffer | kCompare);
    // Right after the start the result is still 0, so it means nothing before Finish has returned.
    EXPECT_EQ(Read32(map::kEngineResult), 0u);
    EXPECT_EQ(rig.Finish(), 0u);
    EXPECT_EQ(Read32(map::kEngineResult), 0x9u);
    // Each device has a nibble: three flipped bits give Dut1 a 3, and the 24 in Dut4 stop at 15.
    EXPECT_EQ(Read32(map::kEngineBitErrors), 0xF003u);
    EXPECT_THAT(rig.board.Misuse().Descriptions(), IsEmpty());
}

TEST(PageEngine, ReportsEveryFailedWriteAsATimeOut)
{
    for (u32 options : {0u, kInterleavedVerify}) {
        Rig rig;
        rig.Device(Dut1).Plant(Fault{Fault::Program, 0, 0});
        rig.Device(Dut2).Plant(Fault{Fault::Hang, 0, 0});
        rig.Device(Dut3).Plant(Fault{Fault::Flip, 0, 0, 0, 1});
        rig.Start(kFromBuffer | kWrite, 8, options);
        // Dut3 programs without complaint but reads back wrong, so only the interleaved verify
        // adds its bit: 0x3 becomes 0x7.
        EXPECT_EQ(rig.Finish(), options ? 0x7u : 0x3u);
        EXPECT_EQ(rig.Device(Dut2).violations.Count(), 0u);
    }
}

TEST(PageEngine, SeesItselfMisused)
{
    // The engine is still busy when a case begins; those about an idle engine call Finish first.
    const std::pair<const char*, void (*)(Rig&)> cases[] = {
        {"started while it is busy", [](Rig& rig) { rig.Start(kWrite); }},
        {"touched while", [](Rig&) { Write32(map::kBlockRam + 4, 0); }},
        {"touched while", [](Rig&) { Write32(map::kAddressRam, 0); }},
        {"read cycle while", [](Rig&) { Read16(map::kGangPort); }},
        {"pins to the engine", [](Rig& rig) { rig.Finish(), rig.Command(0x70); }},
        {"does not fit", [](Rig& rig) { rig.Finish(), rig.Start(kCompare, 0x2001); }},
        {"masks cleared",
         [](Rig& rig) { rig.Finish(), Write32(map::kSwitchMask1, 0), Write32(map::kEngineControl, kWrite); }},
        {"no block RAM", [](Rig&) { Write32(map::kStreamingBuffers, 0); }},
        {"no register", [](Rig&) { Read32(0); }},
    };
    for (const auto& [text, misuse] : cases) {
        Rig rig;
        rig.Start(kFromBuffer | kWrite);
        // The second buffer and the next address set may be filled while the engine works, unlike
        // the first ones.
        Write32(map::kSecondBuffer, 0);
        Write32(map::kAddressRam + map::kAddressSetBytes, 0);
        EXPECT_THAT(rig.board.Misuse().Descriptions(), IsEmpty());
        misuse(rig);
        EXPECT_THAT(rig.board.Misuse().Descriptions(), ElementsAre(HasSubstr(text)));
    }
}

TEST(MassStorage, APageMustHaveArrivedBeforeItIsStreamed)
{
    constexpr u32 kEngineAndWrap = 0x80800000, kLoadOneSector = 0x20000;
    enum Progress { NotLoaded, Loading, Loaded };
    for (Progress progress : {NotLoaded, Loading, Loaded}) {
        Rig rig(kStreaming);
        const auto source = [](u64 position, std::span<u8> target) {
            // A byte tells which 256-byte stretch of the source it came from.
            for (u8& byte : target)
                byte = static_cast<u8>(position++ >> 8);
        };
        rig.board.Storage().Open(source, 0x100, false);
        Write32(map::kStorageAddress, 2 * 0x2000);
        Write32(map::kStorageControl, kEngineAndWrap | (progress == NotLoaded ? 0 : kLoadOneSector));
        while (progress == Loaded && Read32(map::kStorageControl) & 0x400) {
        }
        // This lies two bytes before a 256-byte boundary, so the four streamed bytes are two of
        // 0x20 and two of 0x21.
        Write32(map::kStreamAddress, 0x1FFE);
        rig.Start(kWrite, 4);
        EXPECT_EQ(rig.board.Misuse().Count(), progress == Loaded ? 0u : 1u);
        if (progress == Loaded) {
            EXPECT_THAT(rig.Device(Dut1).Page(0, 0), StartsWithBytes("\x20\x20\x21\x21\xFF"));
        }
    }
}

TEST(MassStorage, AnswersOnEveryBuild)
{
    for (Controller controller : {kStandard, kAccelerated, kStreaming}) {
        // No load is requested here, so the busy bit 0x400 must read as clear, or a loop waiting
        // for it would never end.
        Rig rig(controller);
        Write32(map::kStorageLength1, 0x200);
        Write32(map::kStorageAddress, 0x4000);
        EXPECT_EQ(Read32(map::kStorageLength1), 0x200u);
        EXPECT_EQ(Read32(map::kStorageControl) & 0x400, 0u);
        EXPECT_THAT(rig.board.Misuse().Descriptions(), IsEmpty());
    }
}

} // namespace

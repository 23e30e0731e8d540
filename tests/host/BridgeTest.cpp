/*
 * Drives the bridge between the module and its host against a simulated board, kernel and host,
 * and reads the effects back there. A test sets up registers or job parameters, calls Register
 * where the bridge needs a host, then compares registers, event log, debug text or the text of an
 * error. The bridge's functions share one state, so what a call registers, lends or records is
 * still there for the later calls of the same test.
 */
#include "host/MallocInfo.h"
#include "host/PrivateHeap.h"
#include "tests/support/Rig.h"

using namespace sim;
using namespace testing;

namespace {

// GoogleTest makes a new fixture for each test, so each starts with a Rig of its own. Register is
// a separate step because several tests watch what the bridge does while no host is known.
struct Bridge : Test, Rig {
    void Register() { LM_Phapi::LMRegisterAPI(&host); }
    u32 Peek(RegisterId id) { return board.Peek(map::Register(id)); }
    void Poke(RegisterId id, u32 value) { board.Poke(map::Register(id), value); }
};

TEST_F(Bridge, ErrorsArePrintedUntilThereIsAHost)
{
    // The message contains %s and comes out unchanged, so it is not used as a format. A null
    // message, as in the next call, leaves out the colon too.
    ExcErrorMsg(553, 12, "a.cpp", "100%s");
    EXPECT_THROW(Fail(Error::BadSetting, nullptr, {"b.cpp", 7}), FatalError);
    EXPECT_EQ(kernel.debugText, "Error at a.cpp line 12: 100%s\nError at b.cpp line 7\n");

    Register();
    EXPECT_EQ(ErrorOf([] { Assert(false, "a<b"); }), "32 assert failed: a<b");
}

TEST_F(Bridge, PostsLineByLineInPiecesOf85)
{
    const std::string full(85, 'x');
    // 200 characters make 85 + 85 + 30. A full piece followed by a line feed adds no empty piece,
    // empty lines are dropped, and a carriage return is removed only in front of a line feed.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {std::string(200, 'x'), {full, full, std::string(30, 'x')}},
        {full + "\n", {full}},
        {"a\r\nb\n\nc", {"a", "b", "c"}},
        {"a\rb\nc\rd", {"a\rb", "c", "d"}},
        {"\n\r\n", {}},
    };
    Register();
    for (const auto& [text, lines] : cases) {
        host.eventLog.clear();
        Post2EvtLog(text.c_str());
        EXPECT_EQ(host.eventLog, lines);
    }
}

TEST_F(Bridge, DebugTextIsBoundedAndGoesToTheEventLogOnRequest)
{
    job.parameters["Debug Messages in Eventlog"] = 2u;
    // The text is cut at 999 characters. The digit would stand at position 2000, so only blanks
    // are left. The message after Register goes to the event log alone, which is why the debug
    // text stays as it is.
    EXPECT_EQ(kx_printf("%2000d", 1), 999);
    Register();
    kx_printf("%s", "100%d");
    EXPECT_EQ(kernel.debugText, std::string(999, ' '));
    EXPECT_THAT(host.eventLog, ElementsAre("100%d"));
}

TEST_F(Bridge, RunsTenCallbacksAtTheFirstRegistrationOnly)
{
    static int calls;
    calls = 0;
    // The null callback takes one of the ten places, so nine of the ten counters fit and the last
    // is refused.
    LM_Phapi::InitCallbackSet(nullptr);
    for (int i = 0; i < 10; ++i)
        LM_Phapi::InitCallbackSet([] { ++calls; });
    Register();
    Register();
    EXPECT_EQ(calls, 9);
    EXPECT_THAT(kernel.debugText, AllOf(HasSubstr("Max exceeded"), EndsWith("InitializeCallBack_9\n")));
}

TEST_F(Bridge, HeapHolds13BlocksAnd14336Bytes)
{
    Register();
    // The sizes run from 0 to 4 and each takes 4 bytes: a size is rounded up to a multiple of 4,
    // and 0 counts as 4.
    for (int i = 0; i < 13; ++i)
        LM_Phapi::AlignedBufGet(i % 5);
    EXPECT_EQ(LM_Phapi::HeapBytesHeld(), 13u * 4);
    EXPECT_EQ(ErrorOf([] { LM_Phapi::AlignedBufGet(1); }), "31 too many elements allocated");

    // A null pointer still gives back a block, so one block of 4 bytes remains. 14333 rounds up to
    // 14336 and no longer fits, while 4 + 14332 is exactly 14336. Rounding up 0xFFFFFFFF must not
    // wrap to a small size.
    for (int i = 0; i < 12; ++i)
        LM_Phapi::AlignedBufFree(nullptr);
    EXPECT_EQ(ErrorOf([] { LM_Phapi::AlignedBufGet(14333); }), "31 unable to alloc 14333 bytes");
    EXPECT_THAT(ErrorOf([] { LM_Phapi::AlignedBufGet(0xFFFFFFFF); }), StartsWith("31 "));
    EXPECT_EQ(ErrorOf([] { LM_Phapi::AlignedBufGet(14332); }), "");
}

TEST_F(Bridge, HeapGivesBackNothingThatItHasNotLent)
{
    Register();
    // With nothing lent the count has to stay at 0 and not wrap below it.
    LM_Phapi::AlignedBufFree(nullptr);
    EXPECT_EQ(LM_Phapi::HeapBytesHeld(), 0u);
    EXPECT_EQ(ErrorOf([] { LM_Phapi::AlignedBufGet(14336); }), "");
    EXPECT_EQ(LM_Phapi::HeapBytesHeld(), 14336u);
}

TEST_F(Bridge, HeapObjectsAreAlignedAndAFailedConstructorTakesNothing)
{
    struct Object : InPrivateHeap {
        explicit Object(bool fails)
        {
            if (fails)
                Fail(Error::BadSetting);
        }
        u64 value = 0;
    };
    Register();
    LM_Phapi::AlignedBufGet(4);
    // When a constructor throws, C++ calls the operator delete that matches the operator new, and
    // that has to return the block.
    EXPECT_EQ(ErrorOf([] { delete new Object(true); }), "553");
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(std::make_unique<Object>(false).get()) % 8, 0u);
    EXPECT_EQ(LM_Phapi::HeapBytesHeld(), 4u);
}

TEST_F(Bridge, SetsTheWaitStatesOfTheChipSelectThatCarriesTheFpga)
{
    // Only chip select 3 has bit 15 patched.
    for (const auto& [base, options, bit15] : {std::tuple{map::kBr3, map::kOr3, 0u}, {map::kBr0, map::kOr0, 0x8000u}}) {
        LM_Phapi::Reset();
        // Without a base address in chip select 3, the second round can find the FPGA only at the
        // other one.
        board.Poke(map::kBr3, 0);
        board.Poke(base, 0xFA4F0801);
        board.Poke(options, 0xFF008154);
        Register();
        // The wait states are bits 4 to 7: 15 turns 0x54 into 0xF4, and -1 brings back the 5.
        // Values from -1 to 15 are accepted.
        theLM_Phapi.SetFPGAAccessWS(15);
        EXPECT_EQ(board.Peek(options), 0xFF0001F4 | bit15);
        theLM_Phapi.SetFPGAAccessWS(-1);
        EXPECT_EQ(board.Peek(options), 0xFF000154 | bit15);
    }
    EXPECT_EQ(ErrorOf([] { theLM_Phapi.SetFPGAAccessWS(16); }), "39");
    EXPECT_EQ(ErrorOf([] { theLM_Phapi.SetFPGAAccessWS(-2); }), "39");
}

TEST_F(Bridge, RefusesAnUnknownBoard)
{
    board.Poke(map::kBr3, 0xFA500801);
    EXPECT_EQ(ErrorOf([&] { Register(); }), "37 unable to determine Controller Board type");
}

TEST_F(Bridge, SocketsCountTheOtherWayRound)
{
    Register();
    theLM_Phapi.EnableHWByteSwap(true);
    theLM_Phapi.SetSingleSktMode(3);
    EXPECT_EQ(Peek(RegisterId::SocketControl), 0x4A00u);
    u16 socket = 0;
    EXPECT_TRUE(theLM_Phapi.ActiveReadSocketGet(&socket));
    EXPECT_EQ(socket, 2);

    theLM_Phapi.SetGangSktMode(0b0011);
    EXPECT_FALSE(theLM_Phapi.ActiveReadSocketGet(&socket));
    EXPECT_EQ(ActiveDUTMaskGet(), 0b0011);
    // DUT masks and socket masks have opposite bit orders: DUTs 0 and 1 are socket bits 3 and 2.
    EXPECT_EQ(ActiveSocketMaskGet(), 0b1100);
    EXPECT_EQ(ErrorOf([] { theLM_Phapi.SetGangSktMode(16); }), "39");
    EXPECT_EQ(ErrorOf([] { theLM_Phapi.SetSingleSktMode(5); }), "39");
}

TEST_F(Bridge, AddressShiftAndOscillatorKeepTheBitsAroundThem)
{
    Register();
    Poke(RegisterId::BusMode, 0x10);
    theLM_Phapi.EnableAddressShift(false);
    // Switching the shift off sets bit 1. The 32-bit shift then clears it and sets bit 10, and bit
    // 4 survives both.
    EXPECT_EQ(Peek(RegisterId::BusMode), 0x12u);
    theLM_Phapi.Set32BitAddressShift(1);
    EXPECT_EQ(Peek(RegisterId::BusMode), 0x410u);

    Poke(RegisterId::StrobeConfig, 0x11FF2233);
    theLM_Phapi.OSC_Control_R47(true, AlgorithmTypes::OSC_FREQ_E{0x47});
    EXPECT_EQ(Peek(RegisterId::StrobeConfig), 0x11472233u);
    EXPECT_EQ(Peek(RegisterId::Mode), 0x1000u);
    theLM_Phapi.OSC_Control_R47(false, {});
    EXPECT_EQ(Peek(RegisterId::Mode), 0u);
    EXPECT_EQ(Peek(RegisterId::PinControl8), 0x80000000u);
}

TEST_F(Bridge, KeepsAFailureRecordForEachDut)
{
    Register();
    theLM_Phapi.SocketFailStatusSet(OP_ERASE, 0b0100, 0x5000);
    DEV_OP_E op;
    u64 info;
    theLM_Phapi.SocketFailStatusGet(2, op, info);
    EXPECT_THAT(std::pair(op, info), Pair(OP_ERASE, 0x5000u));
    theLM_Phapi.SocketFailStatusGet(1, op, info);
    EXPECT_THAT(std::pair(op, info), Pair(OP_NO_FAILURE, 0u));
    EXPECT_EQ(ErrorOf([&] { theLM_Phapi.SocketFailStatusGet(-1, op, info); }), "32 assert failed: nDUT>=0");
    EXPECT_EQ(ErrorOf([&] { theLM_Phapi.SocketFailStatusGet(4, op, info); }), "32 assert failed: nDUT<MAX_SOCKET_NUM");
}

TEST_F(Bridge, MillisecondsGoOnWhenTheKernelsClockWraps)
{
    constexpr u32 kHour = 3600'000;
    for (u32 hours = 1; hours <= 3; ++hours) {
        board.Wait(Time{kHour} * kMillisecond);
        EXPECT_NEAR(LM_Phapi::ClockMS(), hours * kHour, 2);
    }
}

TEST_F(Bridge, ListsTheAllocationsThatWereNotRemoved)
{
    const auto block = [](std::uintptr_t address) { return reinterpret_cast<void*>(address); };
    for (u32 line : {1, 2, 3})
        AddMallocInfo(block(line * 0x10), line, "a.cpp");
    RemoveMallocInfo(block(0x10));
    // Removing a block twice prints a line and leaves the other records alone.
    RemoveMallocInfo(block(0x10));
    DumpMallocInfo();
    EXPECT_EQ(kernel.debugText, "DynPtrArray::Remove: element not in list\nDumpMallocInfo:\n"
                                "MALLOC: p=0x20, a.cpp line 2\nMALLOC: p=0x30, a.cpp line 3\n");
}

} // namespace

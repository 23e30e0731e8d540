/*
 * Links the algorithm to the host's object and to the FPGA's registers. The first LMRegisterAPI
 * stores the host and runs Initialize, which fetches the register addresses, recognises the board
 * and then runs the registered callbacks. The host pointer, the initialised flag, the callback
 * list and the clock state are static; addresses, board type and failure records live in
 * theLM_Phapi. The register setters change fields in place, so they need an initialised bridge.
 * The free functions at the end get one through InitializedBridge, which makes up for an
 * initialisation still to do.
 */
#include "host/LM_Phapi.h"

#include "host/MallocInfo.h"
#include "host/Parameters.h"

using platform::Reg32;

namespace {

// Socket control register
constexpr int kDutMaskShift = 12;
constexpr u16 kDutMaskField = kAllDuts << kDutMaskShift;
constexpr int kReadDutShift = 8;
constexpr u16 kReadDutField = 3 << kReadDutShift;
constexpr u16 kByteSwap = 0x800;

// Mode register
constexpr u16 kGngWaitState = 0x80;
constexpr u16 kSingleSocketMode = 0x200;
constexpr u16 kOscillatorOn = 0x1000;

// Option register
constexpr u16 kAddressShift = 0x2;
constexpr u16 kNandLegacyMode = 0x10;
constexpr u16 kAddressShift32 = 0x400;

constexpr u32 kOscillatorOff = 0x80000000;
constexpr int kFrequencyShift = 16;
constexpr u32 kFrequencyField = 0xFF << kFrequencyShift;

constexpr BoardAddress kScopeOffset = 0x000C;
constexpr u16 kScopeTrigger = 0x80;

// The processor's memory controller: a base and an option register for each chip select
constexpr BoardAddress kBR0 = 0x100, kOR0 = 0x104, kBR3 = 0x118, kOR3 = 0x11C;
constexpr u32 kBaseField = 0xFFF00000;
constexpr u32 kFpgaBase = 0xFA400000;
constexpr int kWaitStatesShift = 4;
constexpr int kMaxWaitStates = 15;
constexpr u32 kWaitStatesField = kMaxWaitStates << kWaitStatesShift;
constexpr u32 kLowestAddressMaskBit = 0x8000;

constexpr BoardAddress kPageOf64K = 0xFFFF0000;
// The kernel's clock counts microseconds in 32 bits: 2^32 / 1000 = 4294967 whole milliseconds per
// wrap.
constexpr u32 kMillisecondsPerClockWrap = 4294967;

std::array<void (*)(), 10> InitializeCallBacks;
std::size_t nNumInitCB = 0;

struct {
    u32 lastReading = 0;
    u32 wrappedMilliseconds = 0;
} s_clock;

Reg32 MemoryController(BoardAddress offset)
{
    return {(platform::ReadImmr() & kPageOf64K) + offset};
}

bool CarriesFpga(BoardAddress baseRegister)
{
    return (MemoryController(baseRegister).Read() & kBaseField) == kFpgaBase;
}

/// Fail would try to initialise the bridge once more.
[[noreturn]] void FailToInitialize(Error code, const char* text, Where where = {})
{
    LM_Phapi::ExceptionThrow(static_cast<u32>(code), where.line, where.file, text);
    throw FatalError{code};
}

} // namespace

// With constinit the object is ready before any dynamic initialiser runs, so none can find it half
// built or have its changes overwritten.
constinit LM_Phapi theLM_Phapi;

void LM_Phapi::Reset()
{
    // This assignment covers only the non-static members; the static ones and the file's own state
    // are cleared one by one below.
    theLM_Phapi = {};
    m_flashapi_p = nullptr;
    m_initialized = false;
    nNumInitCB = 0;
    s_clock = {};
    ResetHeap();
    ClearMallocInfo();
}

void LM_Phapi::LMRegisterAPI(FlashProgAPI* host)
{
    if (!host)
        return;
    // Must be taken before the pointer is stored. A later registration only replaces the host; the
    // register addresses stay those fetched before.
    const bool first = !m_flashapi_p;
    m_flashapi_p = host;
    if (first)
        Initialize();
}

void LM_Phapi::Initialize()
{
    if (!m_flashapi_p)
        FailToInitialize(Error::Assertion, "assert failed: m_flashapi_p");
    theLM_Phapi.FetchRegisters(*m_flashapi_p);
    theLM_Phapi.DetectBoard();
    if (const auto level = ReadParameter(*m_flashapi_p, "Debug Messages in Eventlog"))
        theLM_Phapi.m_debugToEventLog = *level != 0;
    theLM_Phapi.SocketFailStatusClear();
    // Set before the callbacks run: one that goes through InitializedBridge would otherwise start
    // Initialize again.
    m_initialized = true;

    // The count is read afresh on each pass, so a callback that registers another has it run in
    // this same loop.
    for (std::size_t i = 0; i < nNumInitCB; ++i) {
        dbgprintf("LM_Phapi: InitializeCallBack_%i\n", static_cast<int>(i));
        if (InitializeCallBacks[i])
            InitializeCallBacks[i]();
    }
}

void LM_Phapi::FetchRegisters(FlashProgAPI& host)
{
    m_socketControl = {host.HwRegAddrGet(RegisterId::SocketControl)};
    m_mode = {host.HwRegAddrGet(RegisterId::Mode)};
    m_options = {host.HwRegAddrGet(RegisterId::BusMode)};
    m_version = {host.HwRegAddrGet(RegisterId::Version)};
    // The host has no id for this register, so its address comes from the 64K page of the socket
    // control register: 0xFA400006 would give 0xFA40000C.
    m_scope = {(m_socketControl.address & kPageOf64K) + kScopeOffset};
    m_singleSktPort = host.SingleSktBaseAddrGet();
    m_gangPort = host.GangSktBaseAddrGet();
    m_compareData = host.CompareDataAddrGet();
    m_compareMask = host.CompareMaskAddrGet();
    m_oscControl = {host.HwRegAddrGet(RegisterId::PinControl8)};
    m_oscFrequency = {host.HwRegAddrGet(RegisterId::StrobeConfig)};
}

void LM_Phapi::DetectBoard()
{
    // Chip select 3 is tried first and wins if both base registers match.
    m_boardType = CarriesFpga(kBR3)   ? BoardType::FpgaOnChipSelect3
                  : CarriesFpga(kBR0) ? BoardType::FpgaOnChipSelect0
                                      : BoardType::Unknown;
    if (m_boardType == BoardType::Unknown)
        FailToInitialize(Error::UnknownBoard, "unable to determine Controller Board type");
    // Needs m_boardType, which decides the option register that is read. Bits 4 to 7 hold the wait
    // states: 0x80 there means 8.
    m_defaultWaitStates = static_cast<int>((ChipSelectOptions().Read() & kWaitStatesField) >> kWaitStatesShift);
}

// An unknown board would get chip select 0's register, so callers rule that case out first.
Reg32 LM_Phapi::ChipSelectOptions() const
{
    return MemoryController(m_boardType == BoardType::FpgaOnChipSelect3 ? kOR3 : kOR0);
}

void LM_Phapi::InitCallbackSet(void (*callback)())
{
    if (nNumInitCB < InitializeCallBacks.size())
        InitializeCallBacks[nNumInitCB++] = callback;
    else
        dbgprintf("LM_Phapi::InitCallbackSet: Max exceeded\n");
}

void LM_Phapi::ExceptionThrow(u32 code, u16 line, const char* file, const char* msg)
{
    if (m_flashapi_p)
        m_flashapi_p->ExceptionThrow(code, line, file, msg);
    else if (msg)
        dbgprintf("Error at %s line %d: %s\n", file, line, msg);
    else
        dbgprintf("Error at %s line %d\n", file, line);
}

// A reading below the last one counts as one wrap. After 4294960000, a reading of 5000 gives 5 +
// 4294967 = 4294972 ms; two wraps between calls would count as one.
u32 LM_Phapi::ClockMS()
{
    const u32 reading = kernel::clock();
    if (reading < s_clock.lastReading)
        s_clock.wrappedMilliseconds += kMillisecondsPerClockWrap;
    s_clock.lastReading = reading;
    return reading / 1000 + s_clock.wrappedMilliseconds;
}

u8 LM_Phapi::ActiveDUTMaskGet() const
{
    return m_socketControl.Read() >> kDutMaskShift;
}

// Sockets count against DUT indices, so the mask is mirrored: DUT mask 0x3 gives socket mask 0xC.
u8 LM_Phapi::ActiveSocketMaskGet() const
{
    const u8 duts = ActiveDUTMaskGet();
    u8 sockets = 0;
    for (int dut : kDuts)
        if (duts & DutBit(dut))
            sockets |= 1 << (SocketOf(dut) - 1);
    return sockets;
}

// The field's 0 to 3 is stored as 1 to 4 even when single-socket mode is off, so the result tells
// whether the number is in force.
bool LM_Phapi::ActiveReadDUTGet(u16* dut) const
{
    *dut = ((m_socketControl.Read() & kReadDutField) >> kReadDutShift) + 1;
    return m_mode.Read() & kSingleSocketMode;
}

bool LM_Phapi::ActiveReadSocketGet(u16* socket) const
{
    u16 dut = 0;
    const bool single = ActiveReadDUTGet(&dut);
    *socket = SocketOf(dut - 1);
    return single;
}

void LM_Phapi::SetGangSktMode(u16 dutMask)
{
    if (dutMask > kAllDuts)
        Fail(Error::BadArgument);
    // The read DUT field keeps its old selection; only the mode bit and the DUT mask change.
    m_mode.Clear(kSingleSocketMode);
    m_socketControl.Modify(kDutMaskField, dutMask << kDutMaskShift);
}

void LM_Phapi::SetSingleSktMode(u16 dut)
{
    if (dut > MAX_SOCKET_NUM)
        Fail(Error::BadArgument);
    m_mode.Set(kSingleSocketMode);
    // DUT 3 gives 2 << 8 | 4 << 12 = 0x4200: it is selected for reads and is the only one switched
    // on. With 0 both fields are cleared, yet single-socket mode stays on.
    const u16 selection = dut == 0 ? 0 : (dut - 1) << kReadDutShift | DutBit(dut - 1) << kDutMaskShift;
    m_socketControl.Modify(kReadDutField | kDutMaskField, selection);
}

void LM_Phapi::SetFPGAAccessWS(int ws)
{
    if (m_boardType == BoardType::Unknown)
        Fail(Error::UnknownBoard, "unknown Controller Board type");
    // Replaced before the range check, which would refuse -1.
    if (ws == kDefaultWaitStates)
        ws = m_defaultWaitStates;
    if (ws < 0 || ws > kMaxWaitStates)
        Fail(Error::BadArgument);

    const Reg32 options = ChipSelectOptions();
    options.Modify(kWaitStatesField, ws << kWaitStatesShift);
    if (m_boardType == BoardType::FpgaOnChipSelect3 && (options.Read() & kLowestAddressMaskBit)) {
        dbgprintf("LM_Phapi::SetFPGAAccessWS: patching mem controller setup\n");
        options.Clear(kLowestAddressMaskBit);
    }
}

void LM_Phapi::EnableHWByteSwap(bool on)
{
    m_socketControl.Switch(kByteSwap, on);
}

void LM_Phapi::SetNandLegacyMode(bool on)
{
    m_options.Switch(kNandLegacyMode, on);
}

// Reads the byte swap as it is now, so set EnableHWByteSwap first: changing the swap later leaves
// this bit with the old sense. With the swap off, turning the shift on clears the bit.
void LM_Phapi::EnableAddressShift(bool on)
{
    const bool swapping = m_socketControl.Read() & kByteSwap;
    m_options.Switch(kAddressShift, on == swapping);
}

void LM_Phapi::Set32BitAddressShift(int mode)
{
    // Both bits change in one Modify, and at most one of them ends up set.
    m_options.Modify(kAddressShift32 | kAddressShift, mode == 1 ? kAddressShift32 : mode == 0 ? kAddressShift : 0);
}

void LM_Phapi::SetGNGWSBit(bool on)
{
    m_mode.Switch(kGngWaitState, on);
}

void LM_Phapi::ScopePinSet(bool high)
{
    m_scope.Switch(kScopeTrigger, high);
}

void LM_Phapi::OSC_Control_R47(bool on, AlgorithmTypes::OSC_FREQ_E code)
{
    if (on) {
        // The frequency is set before the mode bit turns the oscillator on; switching off goes the
        // opposite way and ignores `code`.
        m_oscControl.Clear(kOscillatorOff);
        m_oscFrequency.Modify(kFrequencyField, u32{code} << kFrequencyShift);
        m_mode.Set(kOscillatorOn);
    } else {
        m_mode.Clear(kOscillatorOn);
        m_oscControl.Set(kOscillatorOff);
    }
}

// A later failure of the same DUT replaces its earlier record; mask bits above the fourth are
// ignored.
void LM_Phapi::SocketFailStatusSet(DEV_OP_E op, u8 dutMask, u64 info)
{
    for (int dut : kDuts)
        if (dutMask & DutBit(dut))
            m_failures[dut] = {op, info};
}

void LM_Phapi::SocketFailStatusGet(int nDUT, DEV_OP_E& op, u64& info) const
{
    Assert(nDUT >= 0, "nDUT>=0");
    Assert(nDUT < MAX_SOCKET_NUM, "nDUT<MAX_SOCKET_NUM");
    op = m_failures[nDUT].op;
    info = m_failures[nDUT].info;
}

// Without a host the object comes back uninitialised. If an earlier Initialize failed, the flag is
// still false and the next call tries again.
LM_Phapi& InitializedBridge()
{
    if (!LM_Phapi::m_initialized && LM_Phapi::m_flashapi_p)
        LM_Phapi::Initialize();
    return theLM_Phapi;
}

u8 ActiveDUTMaskGet()
{
    return InitializedBridge().ActiveDUTMaskGet();
}

u8 ActiveSocketMaskGet()
{
    return InitializedBridge().ActiveSocketMaskGet();
}

BoardAddress SingleSktBaseAddrGet()
{
    return InitializedBridge().SingleSktBaseAddrGet();
}

BoardAddress GangSktBaseAddrGet()
{
    return InitializedBridge().GangSktBaseAddrGet();
}

void ScopePinSet(bool high)
{
    InitializedBridge().ScopePinSet(high);
}

int SysEvtChk()
{
    FlashProgAPI* host = InitializedBridge().m_flashapi_p;
    return host ? host->SysEvtChk() : 0;
}

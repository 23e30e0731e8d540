// The page state machine: it writes or compares one page in all sockets while the processor loads the next.

#include "host/LM_Phapi.h"
#include "nandapi/NANDHardwareAPI.h"
#include "nandapi/Registers.h"

using namespace fpga;
using platform::Reg32;

namespace {

constexpr u32 kWritePolls = 1000001;
constexpr u32 kComparePolls = 100001;
constexpr u32 kClocksPerMicrosecond = 48;
constexpr u8 kEverythingFailed = 0xFF;

void Require(bool holds, const char* text, Where where = {})
{
    if (!holds)
        Fail(Error::Assertion, text, where);
}

void AwaitTimerTick()
{
    const platform::Reg16 timer{kBoardTimer};
    const u16 began = timer.Read();
    while (timer.Read() == began) {
    }
}

} // namespace

void NANDHardwareAPI::SetFPGADefaults()
{
    const Reg32 registers[] = {m_SmCountReg_p,   m_SmStartReg_p,   m_SmSwitch1Reg_p,
                               m_SmSwitch2Reg_p, m_SmSwitch3Reg_p, m_SmPinReg_p};
    for (const Reg32& reg : registers)
        reg.Write(0);
    SM_Clear();
    if (IsDUTSpecificCESupported())
        ExtPinEnable(false);
    for (const Reg32& reg : registers)
        Require(reg.Read() == 0, "SetFPGADefaults: Register reset fail");
}

void NANDHardwareAPI::SM_InitNandParameters(const NAND_API_PARMS* parms)
{
    m_DataMask = 0;
    m_BusWidth = static_cast<u8>(parms->DataWidth);
    u32 setting = (parms->NumAddrBytes & config::kAddressCyclesField) |
                  (parms->TwoByteReadCmd ? config::kTwoCycleRead : 0) |
                  (parms->WaitStates << config::kWaitStatesShift & config::kWaitStatesField);
    if (parms->DataWidth == 8) {
        m_DataMask = 0xFF;
        m_BRAMPageSize = HasSecondBRAM() ? 0x4000 : 0x1000;
        m_BRAMHalf = SS_PAGE_RAM_SIZE / 2;
        setting |= config::kBus8;
    } else if (parms->DataWidth == 16) {
        m_DataMask = 0xFFFF;
        m_BRAMPageSize = HasSecondBRAM() ? 0x1000 : 0x800;
        m_BRAMHalf = SS_PAGE_RAM_SIZE / 4;
        setting |= config::kBus16;
    } else {
        Fail(Error::Assertion, "unsupported data width");
    }

    // The write in between keeps a floating bus from echoing the value.
    const auto writeChecked = [this](Reg32 reg, u32 value, const char* failure) {
        reg.Write(value);
        m_SmCtrlReg_p.Write(0);
        Require(reg.Read() == value, failure);
    };
    const u32 pageSize = parms->PageSize & start::kCountField;
    writeChecked(m_SmCountReg_p, setting, "SM_COUNT_REG verify fail");
    writeChecked(m_SmStartReg_p, pageSize, "m_SM_START_ADDR_REG verify fail");
    dbgprintf("NandAPI params: PageSize=%d\tNumAddrBytes=%d\tTwoByteReadCmd=%d\tWaitStates=%d\n", pageSize,
              setting & config::kAddressCyclesField, (setting & config::kTwoCycleRead) != 0,
              (setting & config::kWaitStatesField) >> config::kWaitStatesShift);
    InitBusyPollDelay(parms->uSdelayBusyPoll);
}

void NANDHardwareAPI::InitBusyPollDelay(u32 microseconds)
{
    if (m_bAccelerated && m_FPGARevision >= revision::kBusyPollDelay) {
        const u32 clocks = microseconds * kClocksPerMicrosecond;
        m_SmBusyWaitReg_p.Write(clocks);
        dbgprintf("*m_SM_BUSYWAIT_REG = #%d(clks at 48Mhz)\n", clocks);
    } else if (microseconds != 0) {
        dbgprintf("*WARNNING, Delay before busy poll NOT supportted while uSdelayBusyPoll = #%d!!!!!\n", microseconds);
    }
}

void NANDHardwareAPI::SM_Clear()
{
    m_SmCtrlReg_p.Set(machine::kReset);
    AwaitTimerTick();
    m_SmCtrlReg_p.Write(0);
    m_SmStartReg_p.Write(0);

    const u32 status = m_SmCtrlReg_p.Read();
    Require(!(status & machine::kBusy), "Clear: SM busy fail");
    Require(status == 0, "Clear: SM reset failed");
    Require(m_SmCompQReg_p.Read() == 0, "Clear: Compare result reset failed");
    Require(m_SmBitErrReg_p.Read() == 0, "Clear: BitError result reset failed");
}

void NANDHardwareAPI::SM_SetInterleavedVerify(bool on)
{
    m_SmCountReg_p.Switch(config::kInterleavedVerify, on);
}

void NANDHardwareAPI::SM_SetSwitchMask(int mux, int input)
{
    m_SmSwitch1Reg_p.Write(m_DataMask);
    m_SmSwitch2Reg_p.Write(m_PinFlags);
    m_SmSwitch3Reg_p.Write(m_PinVariant);
    SS_DataInputSel(input);
    SS_SetBRAM_Mux(mux);
}

void NANDHardwareAPI::SM_ResetSwitchMask()
{
    for (const Reg32& mask : {m_SmSwitch1Reg_p, m_SmSwitch2Reg_p, m_SmSwitch3Reg_p})
        mask.Write(0);
    SS_DataInputSel(kInputStream);
    SS_SetBRAM_Mux(kMuxOff);
}

void NANDHardwareAPI::SM_SetNandAddr(const u32* address, bool second)
{
    const BoardAddress set = m_AddrRAM_p + (second ? kAddressSetBytes : 0);
    for (int cycle = 0; cycle < kAddressWords; ++cycle)
        platform::Write32(set + 4 * cycle, address[cycle]);
}

u32 NANDHardwareAPI::SM_BufferBytes() const
{
    if (IsStreamingBuild())
        return SS_PAGE_RAM_SIZE / 2;
    return HasSecondBRAM() ? kBramBytes : kBramBytes / 2;
}

BoardAddress NANDHardwareAPI::PageBuffer(bool second) const
{
    if (!second)
        return m_FPGA_BRAM_p;
    return HasSecondBRAM() ? m_FPGA_BRAM3_p : m_FPGA_BRAM_p + SM_BufferBytes();
}

void NANDHardwareAPI::CopyData2BRAM(const u8* data, bool second, u32 bytes)
{
    if (bytes > SM_BufferBytes())
        Fail(Error::BadSetting, "page too large for the controller's page buffer");

    BoardAddress target = PageBuffer(second);
    for (const u8* const end = data + bytes / 4 * 4; data != end; data += 4, target += 4)
        platform::Write32(target, u32{data[0]} << 24 | data[1] << 16 | data[2] << 8 | data[3]);

    if (const u32 rest = bytes % 4) {
        u32 word = 0;
        for (u32 i = 0; i < 4; ++i)
            word = word << 8 | (i < rest ? data[i] : 0xFF);
        platform::Write32(target, word);
    }
}

void NANDHardwareAPI::StartOnBuffer(u32 startBit, u32 count, bool second)
{
    const u32 buffer = second ? start::kSecondSet | m_BRAMPageSize << start::kPageSizeShift : 0;
    m_SmStartReg_p.Write((count & start::kCountField) | buffer);
    if (IsStreamingBuild())
        m_SsAddrReg_p.Write(second ? m_BRAMHalf : 0);
    m_SmCtrlReg_p.Set(startBit);
}

void NANDHardwareAPI::SM_DataWriteBuff8(u32 count, bool second)
{
    StartOnBuffer(machine::kStartWrite, count, second);
}

int NANDHardwareAPI::SM_DataCompareBuff8(u32 count, bool second, bool blank)
{
    StartOnBuffer(blank ? machine::kStartBlankCheck : machine::kStartCompare, count, second);
    return 0;
}

u8 NANDHardwareAPI::AwaitMachine(u32 polls, const char* caller)
{
    const Reg32 control = m_SmCtrlReg_p;
    u32 status = 0;
    for (u32 i = 0; i < polls; ++i) {
        status = control.Read() & machine::kStatusField;
        if (status == 0)
            return 0;
    }

    const u8 timedOut = status >> machine::kTimeoutShift;
    if (status & machine::kBusy) {
        dbgprintf("%s: SM timeout\n", caller);
    } else if (timedOut) {
        dbgprintf("%s: DUT timeout, mask 0x%X\n", caller, timedOut);
        return timedOut << machine::kTimeoutShift | timedOut;
    } else {
        dbgprintf("%s: unexpected failure \n", caller);
    }
    return kEverythingFailed;
}

void NANDHardwareAPI::PulseMachineReset()
{
    m_SmCtrlReg_p.Set(machine::kReset);
    m_SmCtrlReg_p.Clear(machine::kReset);
}

u8 NANDHardwareAPI::SM_ProgData_GetResult()
{
    const u8 failed = AwaitMachine(kWritePolls, "ProgData_GetResult");
    if (failed)
        PulseMachineReset();
    return failed;
}

u8 NANDHardwareAPI::SM_VerData_GetResult()
{
    u32 failed = AwaitMachine(kComparePolls, "VerData_GetResult");
    const bool stuck = failed != 0;
    failed |= m_SmCompQReg_p.Read();
    if (stuck)
        PulseMachineReset();

    failed |= m_SmCompQReg_p.Read();
    if (failed > kEverythingFailed) {
        dbgprintf("VerData_GetResult: SM_COMP_Q_REG return 0x%X\n", failed);
        Fail(Error::Assertion, "VerData_GetResult: invalid SM_COMP_Q_REG");
    }
    return static_cast<u8>(failed);
}

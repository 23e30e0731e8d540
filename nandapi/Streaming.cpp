// The streaming engine: the host's mass storage fills a ring of block RAM, from which the state machine takes pages.

#include "host/Errors.h"
#include "nandapi/NANDHardwareAPI.h"
#include "nandapi/Registers.h"

using namespace fpga;
using platform::Reg32;

namespace {

constexpr u32 kLoadPolls = 750002;
constexpr int kIdleChecks = 10;
constexpr int kAddressReadBacks = 10000;
constexpr u32 kIgnoredAddressBits = 0x7;
constexpr int kDefaultSectors = 16;

constexpr u32 SectorsField(int sectors)
{
    return static_cast<u32>(sectors - 1) << storage::kSectorsShift & storage::kSectorsField;
}

bool Loading(Reg32 control)
{
    return control.Read() & storage::kBusy;
}

void SetTransferLength(u32 bytes)
{
    for (BoardAddress length : kStorageLengths)
        platform::Write32(length, bytes);
}

} // namespace

void NANDHardwareAPI::SS_Reset()
{
    SS_MassStorageSetAddrWrapMode(false);
    SM_ResetSwitchMask();
    SD_MassStorageSetNumPages(kDefaultSectors);
}

void NANDHardwareAPI::SS_StartOp(DEV_OP_E op, u32 count, u32 position, bool blank, bool setLength, bool second)
{
    if (m_SmCtrlReg_p.Read() & machine::kBusy)
        Fail(Error::Assertion, "SS_StartOp: SM is busy!");

    const u32 wordBytes = m_BusWidth == 16 ? 2 : 1;
    if (setLength)
        SetTransferLength(count * wordBytes);
    m_SmStartReg_p.Write((count & start::kCountField) | (second ? start::kSecondSet : 0));
    m_SsAddrReg_p.Write(position % SS_PAGE_RAM_SIZE / wordBytes);

    if (op == OP_PROGRAM)
        m_SmCtrlReg_p.Set(machine::kStartWrite);
    else if (op == OP_VERIFY || op == OP_BLANK_CHECK)
        m_SmCtrlReg_p.Set(blank ? machine::kStartBlankCheck : machine::kStartCompare);
}

void NANDHardwareAPI::SS_CopyBRAMBuffer(u8* target, u32 bytes, u32 position, bool setLength)
{
    Assert(bytes % 4 == 0, "(nBytes%4)==0");
    Assert(position % 4 == 0, "(byte_addr%4)==0");
    if (setLength)
        SetTransferLength(bytes);

    for (u32 done = 0; done < bytes; done += 4, position += 4) {
        position %= SS_PAGE_RAM_SIZE;
        const u32 word = platform::Read32(kStreamPageRam + position);
        for (int shift = 24; shift >= 0; shift -= 8)
            *target++ = static_cast<u8>(word >> shift);
    }
}

void NANDHardwareAPI::SS_MassStorageSetBRAMAddr(u32 address)
{
    if (Loading(m_MsCtrlReg_p))
        Fail(Error::BadSetting, "SM_BUSY\n");
    const u32 setting = address * 2;
    m_MsBramAddrReg_p.Write(setting);

    for (int i = 0; i < kIdleChecks; ++i)
        if (Loading(m_MsCtrlReg_p))
            Fail(Error::BadSetting, Format("SM_BUSY: i=%03d\n", i));
    for (int i = 0; i < kAddressReadBacks; ++i)
        if ((m_MsBramAddrReg_p.Read() & ~kIgnoredAddressBits) != setting)
            Fail(Error::BadSetting, Format("i=%03d\n", i));
}

void NANDHardwareAPI::SS_MassStorageSetAddrWrapMode(bool on)
{
    m_MsCtrlReg_p.Switch(storage::kWrap, on);
}

int NANDHardwareAPI::SS_MassStorageGetCurrentBRAMBuffer()
{
    return m_MsCtrlReg_p.Read() & storage::kSecondBuffer ? 1 : 0;
}

void NANDHardwareAPI::SS_SetBRAM_Mux(int mux)
{
    Assert(mux == kMuxOff || mux == kMuxEngine, "false");
    m_MsCtrlReg_p.Modify(storage::kMuxField, mux == kMuxEngine ? storage::kMuxToEngine : 0);
}

void NANDHardwareAPI::SS_DataInputSel(int input)
{
    Assert(input == kInputStream || input == kInputPageBuffer, "false");
    m_SmCtrlReg_p.Switch(machine::kInputSelect, input == kInputPageBuffer);
}

void NANDHardwareAPI::SD_MassStorageWaitDone()
{
    const Reg32 control = m_MsCtrlReg_p;
    for (u32 polls = 1; Loading(control); ++polls)
        if (polls == kLoadPolls)
            Fail(Error::BadSetting);
    if (control.Read() & storage::kErrors)
        Fail(Error::BadSetting);
}

void NANDHardwareAPI::SD_MassStorageLoad(int sectors)
{
    if (Loading(m_MsCtrlReg_p))
        Fail(Error::BadSetting);
    m_MsCtrlReg_p.Modify(storage::kSectorsField, SectorsField(sectors) | storage::kStartLoad);
}

void NANDHardwareAPI::SD_MassStorageLoad(bool second)
{
    m_MsCtrlReg_p.Modify(storage::kSecondBuffer, (second ? storage::kSecondBuffer : 0) | storage::kStartLoad);
}

void NANDHardwareAPI::SD_MassStorageSetNumPages(int sectors)
{
    m_MsCtrlReg_p.Modify(storage::kSectorsField, SectorsField(sectors));
}

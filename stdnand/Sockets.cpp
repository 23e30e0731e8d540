// Which sockets and which die take part, and how a socket is failed.

#include "stdnand/StdNand.h"

// Switches sockets off and on at the host, and records in m_DisabledDuts those that are merely
// parked. SetDutsState keeps that record, and OnlySockets and SwitchToDie work through it. It
// brings back only sockets whose parked bit is set, so one that the host switched off after a
// failure stays off. DisableDuts bypasses the record, so its caller must keep `switchedOff` for
// EnableDutsExcept.
StdNand::OnlySockets::OnlySockets(StdNand& nand, u8 duts) : m_nand(nand), m_parkedBefore(nand.m_DisabledDuts)
{
    if ((duts & kAllDuts) != kAllDuts)
        nand.SetDutsState(duts & ~m_parkedBefore);
}

StdNand::OnlySockets::~OnlySockets()
{
    if (m_nand.m_DisabledDuts != m_parkedBefore)
        m_nand.SetDutsState(~m_parkedBefore);
}

bool StdNand::SetDutsState(u32 dutMask)
{
    if (Has(DeviceFlag::DataCycleBeforeSocketSwitch))
        m_nand_api_p->DataWrite(kErased);

    u8 active = ActiveDUTMaskGet();
    for (int dut : kDuts) {
        const u8 bit = DutBit(dut);
        // With four sockets active, the mask 0x03 parks DUTs 2 and 3 and records 0x0C. A later
        // 0x0F finds those bits and switches both on again.
        if (dutMask & bit & ~active & m_DisabledDuts) {
            m_host->DutStateSet(DutState::On, SocketCode(dut));
            m_DisabledDuts &= ~bit;
            active |= bit;
            if (m_bLegacyAdapter)
                ChipEnable(PIN_LOW);
        } else if (~dutMask & bit & active) {
            m_host->DutStateSet(DutState::Off, SocketCode(dut));
            m_DisabledDuts |= bit;
            active &= ~bit;
            if (m_bLegacyAdapter)
                PulseChipEnable();
        }
    }
    return active != 0;
}

u8 StdNand::HostActiveDuts() const
{
    u8 active = 0;
    for (int dut : kDuts) {
        if (m_host->DutStateGet(SocketCode(dut)) == DutState::On)
            active |= DutBit(dut);
    }
    return active;
}

void StdNand::DisableDuts(u8 dutMask, bool* switchedOff)
{
    for (int dut : kDuts) {
        switchedOff[dut] = (dutMask & DutBit(dut)) && m_host->DutStateGet(SocketCode(dut)) == DutState::On;
        if (switchedOff[dut])
            m_host->DutStateSet(DutState::Off, SocketCode(dut));
    }
}

void StdNand::EnableDutsExcept(int keepIndex, const bool* switchedOff)
{
    for (int dut : kDuts) {
        if (dut != keepIndex && switchedOff[dut])
            m_host->DutStateSet(DutState::On, SocketCode(dut));
    }
}

bool StdNand::CheckDieExist(u32 die, const u32* dutDies)
{
    return m_parms->Dies() < 2 || !dutDies || std::count(dutDies, dutDies + MAX_SOCKET_NUM, die) != 0;
}

bool StdNand::SwitchToDie(u32 die, const u32* dutDies)
{
    if (m_parms->Dies() < 2)
        return true;

    u8 duts = 0;
    for (int dut : kDuts) {
        if (!dutDies || dutDies[dut] == die)
            duts |= DutBit(dut);
    }
    ChipEnable(PIN_HIGH);
    // When no socket is left, m_pinCE and the device ID remain those of the old die.
    if (!SetDutsState(duts))
        return false;
    // On a legacy adapter, switching a socket has selected the old die again.
    ChipEnable(PIN_HIGH);
    m_pinCE = m_DieInfo_p[die].ce;
    ChipEnable(PIN_LOW);
    m_parms->deviceId = static_cast<u16>(m_DieInfo_p[die].deviceId);
    return true;
}

bool StdNand::MisCompare(DEV_OP_E op, u8 dutMask, u32 address, u16 data)
{
    // The host may take the parked sockets for lost, but they still have work to do.
    const bool someParked = m_DisabledDuts != 0;
    // With no DUT to blame nothing is reported, and work goes on only if a socket is parked.
    if (dutMask == 0)
        return someParked;
    theLM_Phapi.SocketFailStatusSet(op, dutMask, address);
    return m_host->MisCompareReport(op, dutMask, address, data) || someParked;
}

#include "stdnand/StdNand.h"

namespace {

/// The failing address of the first extra ID byte.
constexpr u32 kExtraIdAddress = 0xED00;

} // namespace

void StdNand::StartIdRead()
{
    for (int times = Has(DeviceFlag::RepeatIdAndStatus) ? 2 : 1; times > 0; --times) {
        Command(kCmdReadId);
        m_nand_api_p->AddrWrite(0);
    }
    m_nand_api_p->CompareMaskSet(m_DefaultMarkMask);
}

StdNand::IdMismatch StdNand::CompareIds()
{
    if (const u16 duts = CompareWord(m_parms->manufacturerId))
        return {duts, m_parms->manufacturerId};
    return {CompareWord(m_parms->deviceId), m_parms->deviceId};
}

std::string StdNand::SocketList(u16 dutMask)
{
    std::string list;
    for (int dut = MAX_SOCKET_NUM - 1; dut >= 0; --dut) {
        if (dutMask & DutBit(dut))
            list += Format("%d, ", SocketOf(dut));
    }
    return list;
}

bool StdNand::IDCheckLoop(int count)
{
    Post(Format("StdNand::IDCheckLoop: count = %d", count));
    SwitchToDie(0, nullptr);
    bool pass = true;
    for (u32 die = 0; die < m_parms->Dies() && pass; ++die) {
        SwitchToDie(die, nullptr);
        for (int round = 0; round < count && pass; ++round) {
            ChipEnable(PIN_LOW);
            StartIdRead();
            // A pin without contact keeps its charge, so it cannot look right both ways.
            m_nand_api_p->SetDataPins(round % 2 == 0 ? 0xFFFF : 0, true);
            if (const IdMismatch wrong = CompareIds(); wrong.duts != 0) {
                pass = MisCompare(OP_ID_CHECK, wrong.duts, 0, wrong.expected);
                Post("StdNand::IDCheckLoop(): failed on socket(s): " + SocketList(wrong.duts));
            }
            if (Has(DeviceFlag::ResetInIdLoop) && ResetDie() != 0)
                pass = false;
            ChipEnable(PIN_HIGH);
        }
    }
    return ResetDevice() == 0 && pass;
}

bool StdNand::IDCheck()
{
    dbgprintf("StdNand::IDCheck()\n");
    RequireInitialized();
    const auto goOnAfter = [this](u16 expected, u32 address) {
        const u16 duts = CompareWord(expected);
        return duts == 0 || MisCompare(OP_ID_CHECK, duts, address, expected);
    };

    SwitchToDie(0, nullptr);
    for (u32 die = 0; die < m_parms->Dies(); ++die) {
        SwitchToDie(die, nullptr);
        ChipEnable(PIN_LOW);
        StartIdRead();
        if (!goOnAfter(m_parms->manufacturerId, 0)) {
            ResetDevice();
            return false;
        }
        if (!goOnAfter(m_parms->deviceId, 0))
            return false;
        for (u32 index = 0; index < m_ExtraID.size(); ++index) {
            if (!goOnAfter(m_ExtraID[index], kExtraIdAddress + index))
                return false;
        }
    }
    return ResetDevice() == 0;
}

// The device's control pins, and single bus cycles.

#include "host/LM_Phapi.h"
#include "nandapi/NANDHardwareAPI.h"
#include "nandapi/Registers.h"

#include <algorithm>
#include <span>

namespace {

// The control register has a bit for each of these pins. On a legacy adapter the lowest four are the chip enables.
constexpr u32 kFirstControlPin = 160;
constexpr u32 kLastControlPin = 191;

/// In the control register and in pin control register 8.
constexpr u32 kDataPinAccess = 0x40;

/// The DUT select register's value for a cycle in which each socket takes its own byte.
constexpr u16 kEveryDataPin = 0xFFFF;

// What a legacy adapter needs in pin control registers 8 and 9
constexpr u32 kLegacyChipEnables = 0x0F;
constexpr u32 kLegacyLatches = 0x30;
constexpr u32 kLegacyStrobes = 0xC0;
constexpr u32 kLegacyPinControl9 = 0x03;

/// How a strobe reaches the device: over one of two ordinary pins, or routed over a pin of the control register.
struct Strobe {
    u32 plainPins[2];
    u32 variantBit;
    u32 routedPin;
    u16 configKept;
    u16 configSet;
    u32 machinePins;
    const char* unsupported;
};

constexpr Strobe kOutputEnable = {{5, 9}, 0x1, 187, 0xF000, 0x800, 0x400000, "unsupported setting for OE pin"};
constexpr Strobe kWriteEnable = {{6, 10}, 0x2, 186, 0xFC00, 0x100, 0, "unsupported setting for WE pin"};

/// A pin that the page state machine can use for a latch, and how its pin register selects it.
struct LatchPin {
    u32 pin;
    u32 machinePins;
};

constexpr LatchPin kAlePins[] = {{178, 0}, {188, 0x2000000}, {190, 0x20000000}};
constexpr LatchPin kClePins[] = {{177, 0}, {189, 0xC000000}};

/// A pin with a bit for each DUT in the external pin register, and the bit that says the board has it.
struct ExternalPin {
    u32 pin;
    int shift;
    u16 groupBit;
};

constexpr ExternalPin kExternalPins[] = {{225, 0, 1 << 3}, {226, 4, 1 << 4}, {227, 8, 1 << 5}, {228, 12, 1 << 6},
                                         {4, 16, 1 << 2},  {8, 16, 1 << 2},  {26, 20, 1 << 15}};
constexpr u16 kExternalPinsOn = 1 << 14;

bool IsLevel(PIN_LEVEL_E level)
{
    return level == PIN_LOW || level == PIN_HIGH;
}

} // namespace

u32 GetAdxRegValue(PIN_NAME_E pin)
{
    return pin >= kFirstControlPin && pin <= kLastControlPin ? 1u << (pin - kFirstControlPin) : 0;
}

void NANDHardwareAPI::InitPins(PIN_NAME_E ce, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale, PIN_NAME_E cle)
{
    m_pinCE = ce;
    m_pinWE = we;
    m_pinOE = oe;
    m_pinALE = ale;
    m_pinCLE = cle;
    m_PinFlags = 0;
    m_PinVariant = 0;
    m_SmPinReg_p.Write(0);
    m_ProgAPI_p->NandPinsAssign(16, we, oe, ale, cle);

    if (m_bLegacy) {
        InitLegacyPins();
    } else {
        RouteStrobes();
        m_AleMask = RouteLatch(ale, true);
        m_CleMask = RouteLatch(cle, false);
        m_ProgAPI_p->PinModeSet(ale, PinMode::Level, PIN_LOW);
        m_ProgAPI_p->PinModeSet(cle, PinMode::Level, PIN_LOW);
        m_ProgAPI_p->PinModeSet(ce, PinMode::Level, PIN_HIGH);
        m_ProgAPI_p->PinModeSet(we, PinMode::Strobe, PIN_HIGH);
        m_ProgAPI_p->PinModeSet(oe, PinMode::Strobe, PIN_HIGH);
    }
    SetCLE(false);
    SetALE(false);
}

void NANDHardwareAPI::InitLegacyPins()
{
    theLM_Phapi.SetNandLegacyMode(true);
    m_PinCtrl8Reg_p.Set(kLegacyChipEnables);
    m_PinCtrl8Reg_p.Set(kLegacyLatches);
    m_PinCtrl8Reg_p.Clear(kLegacyStrobes);
    m_PinCtrl9Reg_p.Clear(kLegacyPinControl9);
    m_AleMask = GetAdxRegValue(PIN_LEGACY_ALE);
    m_CleMask = GetAdxRegValue(PIN_LEGACY_CLE);
    m_BusModeReg_p.Set(fpga::kLegacyBus);
    m_PinFlags = kLegacyLatches | kLegacyStrobes;

    if (m_pinWE != PIN_LEGACY_WE || m_pinOE != PIN_LEGACY_OE || m_pinALE != PIN_LEGACY_ALE ||
        m_pinCLE != PIN_LEGACY_CLE)
        Fail(Error::Assertion);
}

void NANDHardwareAPI::RouteStrobes()
{
    const auto route = [this](PIN_NAME_E pin, const Strobe& strobe) {
        if (pin == strobe.plainPins[0] || pin == strobe.plainPins[1]) {
            m_PinVariant |= strobe.variantBit;
        } else if (pin == strobe.routedPin) {
            m_StrobeCfgReg_p.Modify(static_cast<u16>(~strobe.configKept), strobe.configSet);
            m_PinFlags |= GetAdxRegValue(pin);
            m_SmPinReg_p.Set(strobe.machinePins);
        } else {
            Fail(Error::NotSupported, strobe.unsupported);
        }
    };
    route(m_pinOE, kOutputEnable);
    route(m_pinWE, kWriteEnable);
}

u32 NANDHardwareAPI::RouteLatch(PIN_NAME_E pin, bool ale)
{
    const std::span<const LatchPin> choices = ale ? std::span<const LatchPin>(kAlePins) : kClePins;
    const auto choice = std::ranges::find(choices, pin, &LatchPin::pin);
    const u32 mask = GetAdxRegValue(pin);
    if (m_bAccelerated ? choice == choices.end() : mask == 0)
        Fail(Error::NotSupported, ale ? "unsupported setting for ALE pin" : "unsupported setting for CLE pin");

    if (m_bAccelerated) {
        m_SmPinReg_p.Set(choice->machinePins);
        m_PinFlags |= mask;
    }
    return mask;
}

void NANDHardwareAPI::PinSet(PIN_NAME_E pin, PIN_LEVEL_E level)
{
    if (!m_bLegacy || pin != PIN_LEGACY_CE)
        m_ProgAPI_p->PinLevelSet(pin, level, 0, 0);
    else if (level == PIN_LOW)
        m_CtrlReg_p.Clear(ActiveDUTMaskGet());
    else if (level == PIN_HIGH)
        m_CtrlReg_p.Set(kAllDuts);
    else
        Fail(Error::BadSetting);
}

void NANDHardwareAPI::SetDataPins(u16 value, bool drive)
{
    if (!m_bLegacy)
        return;
    m_CtrlReg_p.Set(kDataPinAccess);
    m_PinCtrl8Reg_p.Set(kDataPinAccess);
    if (drive)
        m_GangSktPort_p.Write(value);
    else
        m_GangSktPort_p.Read();
    m_PinCtrl8Reg_p.Clear(kDataPinAccess);
}

void NANDHardwareAPI::ExtPinSet(PIN_NAME_E pin, PIN_LEVEL_E level, u8 dutMask)
{
    Assert(IsDUTSpecificCESupported(), "IsDUTSpecificCESupported()==true");
    const auto* external = std::ranges::find(kExternalPins, pin, &ExternalPin::pin);
    if (external == std::end(kExternalPins) || !IsLevel(level))
        Fail(Error::BadArgument);
    m_ExtPinReg_p.Switch((dutMask & kAllDuts) << external->shift, level == PIN_HIGH);
}

void NANDHardwareAPI::ExtPinEnable(bool on)
{
    Assert(IsDUTSpecificCESupported(), "IsDUTSpecificCESupported()==true");
    if (on) {
        const u16 groups = m_ExtPinGroupReg_p.Read();
        u32 allHigh = 0;
        for (const ExternalPin& external : kExternalPins)
            if (groups & external.groupBit)
                allHigh |= kAllDuts << external.shift;
        m_ExtPinReg_p.Write(allHigh);
    }
    m_ExtPinGroupReg_p.Switch(kExternalPinsOn, on);
}

/// While it lives, each DUT's address/data register holds that DUT's own value and `mode` has `bits` set, so that the
/// next cycle of the gang port takes each socket's value from that socket's own register. Afterwards `mode` is put
/// back and the DUTs' registers are cleared.
class NANDHardwareAPI::PerSocketCycle {
public:
    PerSocketCycle(const NANDHardwareAPI& driver, const u16* perDut, platform::Reg16 mode, u16 bits)
        : m_driver(driver), m_mode(mode)
    {
        for (int dut : kDuts)
            driver.m_DutAddrReg_p[dut].Write(perDut[dut]);
        m_saved = mode.Read();
        mode.Write(m_saved | bits);
    }
    PerSocketCycle(const PerSocketCycle&) = delete;
    PerSocketCycle& operator=(const PerSocketCycle&) = delete;

    ~PerSocketCycle()
    {
        m_mode.Write(m_saved);
        for (int dut : kDuts)
            m_driver.m_DutAddrReg_p[dut].Write(0);
    }

private:
    const NANDHardwareAPI& m_driver;
    platform::Reg16 m_mode;
    u16 m_saved = 0;
};

void NANDHardwareAPI::CommandWrite(u8 command)
{
    SetCLE(true);
    DataWrite(command);
    SetCLE(false);
}

void NANDHardwareAPI::AddrWrite(u8 address)
{
    SetALE(true);
    DataWrite(address);
    SetALE(false);
}

void NANDHardwareAPI::AddrWriteSet(const u16* perDut)
{
    const PerSocketCycle cycle(*this, perDut, m_DutSelectReg_p, kEveryDataPin);
    AddrWrite(0);
}

void NANDHardwareAPI::DataWriteSet(const u16* perDut)
{
    const PerSocketCycle cycle(*this, perDut, m_DutSelectReg_p, kEveryDataPin);
    DataWrite(0);
}

u16 NANDHardwareAPI::DataCompareSet(const u16* perDut)
{
    const PerSocketCycle cycle(*this, perDut, m_BusModeReg_p, fpga::kCompareWithOwnData);
    return DataCompare();
}

// The driver's life, and which FPGA it finds.

#include "nandapi/NANDHardwareAPI.h"

#include "host/LM_Phapi.h"
#include "nandapi/Registers.h"

#include <utility>

using namespace fpga;

namespace {

// Adds the DUT number to the id of the first register, so the ids of one kind must be consecutive
// and in DUT order.
BoardAddress DutRegister(FlashProgAPI& host, RegisterId first, int dut)
{
    return host.HwRegAddrGet(RegisterId{static_cast<u32>(first) + dut});
}

} // namespace

// The memory comes from the private heap through the inherited operator new. The object has no
// host until Initialize is called.
NANDHardwareAPI* NANDHardwareAPI::CreateObj()
{
    return new NANDHardwareAPI;
}

void NANDHardwareAPI::DeleteObj()
{
    // The private heap releases its newest block, so this object must be the newest one still
    // living there. Nothing may use it after this call.
    delete this;
}

NANDHardwareAPI::~NANDHardwareAPI()
{
    // Without a host no register address was ever fetched, so there is no hardware to restore.
    if (!m_ProgAPI_p)
        return;
    // A destructor is noexcept by default, so an error that left it would end the program.
    try {
        RestoreHWDefaults();
    } catch (...) {
        // A board that has failed its self-test may fail here again, and nobody is left to take the error.
    }
}

int NANDHardwareAPI::Initialize(FlashProgAPI* host, bool legacy)
{
    m_bLegacy = legacy;
    m_ProgAPI_p = host;
    if (!host)
        return 1;

    // The order matters: IdentifyFPGA needs the base address that is found here and sets the flag
    // that decides on the self-test, which in turn works through these registers.
    FetchRegisters();
    IdentifyFPGA();
    theLM_Phapi.SetFPGAAccessWS(LM_Phapi::kDefaultWaitStates);
    if (m_bAccelerated)
        FPGARegisterTest();
    return 0;
}

void NANDHardwareAPI::FetchRegisters()
{
    FlashProgAPI& host = *m_ProgAPI_p;
    m_SingleSktPort_p = {host.SingleSktBaseAddrGet()};
    m_GangSktPort_p = {host.GangSktBaseAddrGet()};
    m_CompareData_p = {host.CompareDataAddrGet()};
    m_CompareMask_p = {host.CompareMaskAddrGet()};
    m_CtrlReg_p = {host.HwRegAddrGet(RegisterId::Control)};
    for (int dut : kDuts)
        m_DutAddrReg_p[dut] = {DutRegister(host, RegisterId::DutData, dut)};
    for (int dut : kDuts)
        m_DutReadReg_p[dut] = {DutRegister(host, RegisterId::DutReadBack, dut)};
    m_DutSelectReg_p = {host.HwRegAddrGet(RegisterId::DutSelect)};
    m_BusModeReg_p = {host.HwRegAddrGet(RegisterId::BusMode)};
    m_StrobeCfgReg_p = {host.HwRegAddrGet(RegisterId::StrobeConfig)};
    m_PinCtrl8Reg_p = {host.HwRegAddrGet(RegisterId::PinControl8)};
    m_PinCtrl9Reg_p = {host.HwRegAddrGet(RegisterId::PinControl9)};
    m_ExtPinGroupReg_p = {host.HwRegAddrGet(RegisterId::Mode)};

    // The addresses below are not asked of the host but computed from the FPGA's base, which is
    // the control register's address without its low part. They are filled in before the build is
    // known, so a set address does not prove that the register exists.
    m_FPGABase = m_CtrlReg_p.address & kBaseField;
    m_ExtPinReg_p = {m_FPGABase + offset::kExternalPins};
    m_FPGA_BRAM_p = m_FPGABase + offset::kFirstBram;
    m_FPGA_BRAM3_p = m_FPGABase + offset::kSecondBram;
    m_AddrRAM_p = m_FPGABase + offset::kAddressRam;
    m_SmCtrlReg_p = {m_FPGABase + offset::kMachineControl};
    m_SmCountReg_p = {m_FPGABase + offset::kMachineConfig};
    m_SmStartReg_p = {m_FPGABase + offset::kMachineStart};
    m_SmSwitch1Reg_p = {m_FPGABase + offset::kSwitchMask1};
    m_SmSwitch2Reg_p = {m_FPGABase + offset::kSwitchMask2};
    m_SmSwitch3Reg_p = {m_FPGABase + offset::kSwitchMask3};
    m_SmPinReg_p = {m_FPGABase + offset::kMachinePins};
    m_SmCompQReg_p = {m_FPGABase + offset::kCompareResult};
    m_SmBitErrReg_p = {m_FPGABase + offset::kBitErrors};
    m_SmBusyWaitReg_p = {m_FPGABase + offset::kBusyWait};
    m_SsAddrReg_p = {m_FPGABase + offset::kStreamAddress};
    m_MsBramAddrReg_p = {m_FPGABase + offset::kStorageBramAddress};
    // Unlike its neighbours this is a fixed address and not an offset from the base.
    m_MsCtrlReg_p = {kStorageControl};
}

void NANDHardwareAPI::IdentifyFPGA()
{
    const u32 identity = platform::Read32(m_ProgAPI_p->HwRegAddrGet(RegisterId::Version));
    // One read gives both numbers: the low 16 bits are the version, and the revision is the 8 bits
    // from kRevisionShift upwards.
    m_FPGAVersion = static_cast<u16>(identity);
    m_FPGARevision = identity >> kRevisionShift;
    // Both are cleared first, so that a repeated Initialize keeps nothing from the last result.
    // Only AcceptAcceleratedFPGA sets the flag again.
    m_SSRevision = 0;
    m_bAccelerated = false;

    const std::string found = Format("FPGA version (0x%X; revision %d)\n", m_FPGAVersion, m_FPGARevision);
    dbgprintf("%s", found.c_str());
    Post2EvtLog(found.c_str());

    if (m_FPGAVersion == kTsop16Version) {
        Post2EvtLog(Format("Using Nandx16 TSOP FPGA (0x%X)\n", m_FPGAVersion).c_str());
    } else if (m_FPGAVersion == kFirstAcceleratedVersion || m_FPGAVersion == kAcceleratedVersion) {
        Post2EvtLog(Format("Using Nand accelerated FPGA (0x%X; revision %d)\n", m_FPGAVersion, m_FPGARevision).c_str());
        AcceptAcceleratedFPGA(m_FPGARevision, revision::kUsable);
    } else if (IsStreamingBuild()) {
        // The streaming build counts its own revisions, so the number moves to m_SSRevision and
        // leaves 0 behind. A revision of 5 ends as m_SSRevision 5 and m_FPGARevision 0, and
        // HasSecondBRAM and IsDUTSpecificCESupported then judge this build as revision 0.
        m_SSRevision = std::exchange(m_FPGARevision, 0);
        Post2EvtLog(Format("Using Nand-SS FPGA (0x%X; revision %d)\n", m_FPGAVersion, m_SSRevision).c_str());
        AcceptAcceleratedFPGA(m_SSRevision, revision::kUsableStreaming);
        // Replaces the two addresses from FetchRegisters. Here both page buffers lie in one RAM,
        // the second starting half of SS_PAGE_RAM_SIZE further on.
        m_FPGA_BRAM_p = m_FPGABase + offset::kStreamingBram;
        m_FPGA_BRAM3_p = m_FPGA_BRAM_p + SS_PAGE_RAM_SIZE / 2;
    } else if (m_FPGAVersion < kOldestStandardVersion) {
        // The special versions were matched by exact value above, so this limit applies only to
        // what remains. The log gets the version that was found, which the error text does not
        // name.
        Post2EvtLog(
            Format("I expect to see a standard FPGA version 8 or higher, but this is version 0x%X\n", m_FPGAVersion)
                .c_str());
        Fail(Error::BadSetting, "wrong FPGA version");
    } else if (!(m_FPGAVersion & kSpecialBuild)) {
        // A special build that matched no case above is accepted too, without acceleration and
        // without this entry.
        Post2EvtLog(Format("Using standard FPGA (0x%X)\n", m_FPGAVersion).c_str());
    }
}

void NANDHardwareAPI::AcceptAcceleratedFPGA(u8 revision, u8 oldestUsable)
{
    // The oldest usable revision itself passes. The flag is set only after this check, so a
    // refused FPGA counts as not accelerated and RestoreHWDefaults leaves its state machine alone.
    if (revision < oldestUsable) {
        const std::string text = Format("obsolete FPGA revision 0x%X", revision);
        dbgprintf("%s", text.c_str());
        Fail(Error::Assertion, text);
    }
    m_bAccelerated = true;
}

bool NANDHardwareAPI::IsStreamingBuild() const
{
    return m_FPGAVersion == kStreamingVersion;
}

bool NANDHardwareAPI::HasSecondBRAM() const
{
    return m_FPGARevision >= revision::kSecondBram;
}

bool NANDHardwareAPI::IsDUTSpecificCESupported() const
{
    // Both tests are needed, because IdentifyFPGA stores a revision for builds without the state
    // machine as well.
    return m_bAccelerated && m_FPGARevision >= revision::kExternalPins;
}

bool NANDHardwareAPI::IsSSSupported() const
{
    // Only the streaming build gets an m_SSRevision other than 0, so the version need not be
    // tested again.
    return m_SSRevision >= revision::kUsableStreaming;
}

// Needs a host from Initialize. It can be called while the driver stays in use, and the destructor
// calls it once more.
void NANDHardwareAPI::RestoreHWDefaults()
{
    theLM_Phapi.SetNandLegacyMode(false);
    theLM_Phapi.SetFPGAAccessWS(LM_Phapi::kDefaultWaitStates);
    m_ProgAPI_p->AccessTimingSet(0);
    m_BusModeReg_p.Clear(kLegacyBus);
    if (m_bAccelerated) {
        // Takes the bus back from the state machine before the machine is cleared. Other builds
        // have no such machine and skip both steps.
        SM_ResetSwitchMask();
        SM_Clear();
    }
}

void NANDHardwareAPI::ExceptionThrow(u32 code, u16 line, const char* file, const char* message)
{
    m_ProgAPI_p->ExceptionThrow(code, line, file, message);
}

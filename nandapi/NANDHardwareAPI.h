#pragma once

#include "host/FlashProgAPI.h"
#include "host/PrivateHeap.h"
#include "platform/Board.h"

/// What the page state machine has to know about the device.
struct NAND_API_PARMS {
    u32 PageSize; ///< bus words, spare area included
    u32 NumAddrBytes;
    u32 DataWidth;
    u32 WaitStates;
    u8 TwoByteReadCmd;
    u32 uSdelayBusyPoll;
};

/// Drives the FPGA's NAND controller: bus cycles on all sockets at once, the page state machine and the streaming
/// engine. Page buffers are bytes, a 16-bit word high byte first; counts are in bus words unless named otherwise.
class NANDHardwareAPI : public InPrivateHeap {
public:
    static constexpr int kAddressWords = 5;
    static constexpr int kMuxOff = 0, kMuxEngine = 2;
    static constexpr int kInputStream = 0, kInputPageBuffer = 1;

    static NANDHardwareAPI* CreateObj();
    void DeleteObj();
    /// Restores the hardware's defaults as far as it answers; raises no error.
    virtual ~NANDHardwareAPI();

    /// Identifies the FPGA and tests an accelerated one. 1 without a host, else 0.
    int Initialize(FlashProgAPI* host, bool legacy);
    /// Whether the FPGA has the page state machine.
    bool SpeedUpInstalled() const { return m_bAccelerated; }
    bool IsDUTSpecificCESupported() const;
    /// Whether the FPGA has the streaming engine.
    bool IsSSSupported() const;
    /// Leaves the board as the next module expects to find it.
    void RestoreHWDefaults();
    void ExceptionThrow(u32 code, u16 line, const char* file, const char* message);

    /// The self-tests, which raise error 32. The first keeps the registers' contents and ends with the second.
    void FPGARegisterTest();
    void FPGATest_BRAM();

    // Pins

    /// Routes the device's control signals. Error 33 for a pin that the FPGA cannot drive in that role.
    void InitPins(PIN_NAME_E ce, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale, PIN_NAME_E cle);
    void PinSet(PIN_NAME_E pin, PIN_LEVEL_E level);
    /// Charges the data pins of a legacy adapter, so that an empty socket reads as `value`.
    void SetDataPins(u16 value, bool drive);
    void SetCLE(bool on) { m_CtrlReg_p.Switch(m_CleMask, on); }
    void SetALE(bool on) { m_CtrlReg_p.Switch(m_AleMask, on); }
    /// The pins that can differ from socket to socket; they need IsDUTSpecificCESupported.
    void ExtPinSet(PIN_NAME_E pin, PIN_LEVEL_E level, u8 dutMask);
    void ExtPinEnable(bool on);

    // Single bus cycles

    void CommandWrite(u8 command);
    void AddrWrite(u8 address);
    /// An address cycle with each socket's own byte.
    void AddrWriteSet(const u16* perDut);
    void DataWrite(u16 value) { m_GangSktPort_p.Write(value); }
    /// A data cycle with each socket's own word.
    void DataWriteSet(const u16* perDut);
    /// A read cycle of the one socket that the host has selected.
    u16 DataRead() { return m_SingleSktPort_p.Read(); }
    /// A read cycle on all sockets: the DUTs that differ from the compare value in a bit that is not ignored.
    u16 DataCompare() { return m_GangSktPort_p.Read(); }
    /// The same with each socket's own compare value.
    u16 DataCompareSet(const u16* perDut);
    /// What the DUT delivered in the last read cycle.
    u16 ReadBack(int dut) { return m_DutReadReg_p[dut].Read(); }

    void CompareValueSet(u16 value) { m_CompareData_p.Write(value); }
    u16 CompareValueGet() { return m_CompareData_p.Read(); }
    void CompareMaskSet(u16 ignored) { m_CompareMask_p.Write(ignored); }
    u16 CompareMaskGet() { return m_CompareMask_p.Read(); }

    // Bursts

    void DataWriteBuff8(const u8* data, u32 count);
    void DataWriteBuff16(const u8* data, u32 count);
    /// The DUTs that differ anywhere.
    u16 DataCompareBuff8(const u8* expected, u32 count);
    u16 DataCompareBuff16(const u8* expected, u32 count);
    /// The DUTs with more than `allowed` wrong bits. For each of them `first` (four entries, or NULL) gets the index
    /// at which it crossed the limit, and in bits 24 to 31 its count there.
    u16 DataCompareBuff8(const u8* expected, u32 count, int allowed, u32* first);
    u16 DataCompareBuff16(const u8* expected, u32 count, int allowed, u32* first);

    // The page state machine. `second` chooses between its two buffers and address sets.

    void SetFPGADefaults();
    void SM_InitNandParameters(const NAND_API_PARMS* parms);
    void SM_Clear();
    void SM_SetInterleavedVerify(bool on);
    /// Hands the bus to the machine. The processor sends no cycles of its own until SM_ResetSwitchMask.
    void SM_SetSwitchMask(int mux, int input);
    void SM_ResetSwitchMask();
    /// kAddressWords words, one an address cycle, with DUT 1 in the lowest byte.
    void SM_SetNandAddr(const u32* address, bool second);
    /// The most bytes that each of the two page buffers holds.
    u32 SM_BufferBytes() const;
    void CopyData2BRAM(const u8* data, bool second, u32 bytes);
    /// Start the machine, and return at once.
    void SM_DataWriteBuff8(u32 count, bool second);
    int SM_DataCompareBuff8(u32 count, bool second, bool blank);
    /// Wait for the machine. The DUTs that failed; one that timed out has its bit in the upper nibble too.
    u8 SM_ProgData_GetResult();
    u8 SM_VerData_GetResult();
    /// The bit errors of the last compare, a nibble for each DUT; a count stops at 15.
    u32 SM_BitErrorsGet() { return m_SmBitErrReg_p.Read(); }

    // The streaming engine

    void SS_Reset();
    /// Starts a program, verify or blank check of the page at byte `position` of the streaming page RAM, which wraps.
    void SS_StartOp(DEV_OP_E op, u32 count, u32 position, bool blank, bool setLength, bool second);
    void SS_CopyBRAMBuffer(u8* target, u32 bytes, u32 position, bool setLength);
    void SS_MassStorageSetBRAMAddr(u32 address);
    void SS_MassStorageSetAddrWrapMode(bool on);
    int SS_MassStorageGetCurrentBRAMBuffer();
    void SS_SetBRAM_Mux(int mux);
    void SS_DataInputSel(int input);
    /// Error 553 when the load does not end, or ends with an error.
    void SD_MassStorageWaitDone();
    /// Starts loading 1 to 64 sectors of 512 bytes.
    void SD_MassStorageLoad(int sectors);
    /// Starts a load into the given buffer.
    void SD_MassStorageLoad(bool second);
    void SD_MassStorageSetNumPages(int sectors);

private:
    class PerSocketCycle;

    NANDHardwareAPI() = default;

    void FetchRegisters();
    void IdentifyFPGA();
    void AcceptAcceleratedFPGA(u8 revision, u8 oldestUsable);
    bool IsStreamingBuild() const;
    bool HasSecondBRAM() const;

    void InitLegacyPins();
    void RouteStrobes();
    /// Returns the latch's bit of the control register.
    u32 RouteLatch(PIN_NAME_E pin, bool ale);

    template <typename Word>
    u16 CountingCompare(const u8* expected, u32 count, int allowed, u32* first);

    BoardAddress PageBuffer(bool second) const;
    void InitBusyPollDelay(u32 microseconds);
    void StartOnBuffer(u32 startBit, u32 count, bool second);
    /// 0 when the machine ends cleanly within `polls` reads, else the result byte of the failure.
    u8 AwaitMachine(u32 polls, const char* caller);
    void PulseMachineReset();

    FlashProgAPI* m_ProgAPI_p = nullptr;

    platform::Reg16 m_SingleSktPort_p, m_GangSktPort_p, m_CompareData_p, m_CompareMask_p;
    PerDut<platform::Reg16> m_DutAddrReg_p, m_DutReadReg_p;
    platform::Reg16 m_DutSelectReg_p, m_BusModeReg_p, m_StrobeCfgReg_p, m_ExtPinGroupReg_p;
    platform::Reg32 m_CtrlReg_p, m_PinCtrl8Reg_p, m_PinCtrl9Reg_p, m_ExtPinReg_p;
    platform::Reg32 m_SmCtrlReg_p, m_SmCountReg_p, m_SmStartReg_p, m_SmPinReg_p, m_SmBusyWaitReg_p;
    platform::Reg32 m_SmSwitch1Reg_p, m_SmSwitch2Reg_p, m_SmSwitch3Reg_p, m_SmCompQReg_p, m_SmBitErrReg_p;
    platform::Reg32 m_MsCtrlReg_p, m_MsBramAddrReg_p, m_SsAddrReg_p;
    BoardAddress m_FPGABase = 0, m_FPGA_BRAM_p = 0, m_FPGA_BRAM3_p = 0, m_AddrRAM_p = 0;

    u32 m_BRAMHalf = 0;     ///< where the second half of the streaming page RAM starts, in bus words
    u32 m_BRAMPageSize = 0; ///< what the start register takes to find the second buffer
    u32 m_DataMask = 0, m_PinFlags = 0, m_PinVariant = 0; ///< switch masks 1 to 3
    u32 m_AleMask = 0, m_CleMask = 0;                     ///< bits of the control register
    PIN_NAME_E m_pinCE{}, m_pinWE{}, m_pinOE{}, m_pinALE{}, m_pinCLE{};

    u16 m_FPGAVersion = 12;
    u8 m_FPGARevision = 0; ///< 0 on the streaming build, which counts its own
    u8 m_SSRevision = 0;
    u8 m_BusWidth = 8;
    bool m_bLegacy = false;
    bool m_bAccelerated = false;
};

/// The control register's bit for pins 160 to 191; 0 for any other.
u32 GetAdxRegValue(PIN_NAME_E pin);

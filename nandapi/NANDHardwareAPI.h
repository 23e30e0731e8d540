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
    virtual ~NANDHardwareAPI();

    /// Identifies the FPGA and tests an accelerated one. 1 without a host, else 0.
    int Initialize(FlashProgAPI* host, bool legacy);
    bool SpeedUpInstalled() const;
    bool IsSSSupported() const;

    // Pins

    void InitPins(PIN_NAME_E ce, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale, PIN_NAME_E cle);
    void PinSet(PIN_NAME_E pin, PIN_LEVEL_E level);
    /// Charges the data pins of a legacy adapter, so that an empty socket reads as `value`.
    void SetDataPins(u16 value, bool drive);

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
    void SM_SetSwitchMask(int mux, int input);
    void SM_ResetSwitchMask();
    void SM_SetNandAddr(const u32* address, bool second);
    /// The most bytes that each of the two page buffers holds.
    u32 SM_BufferBytes() const;
    void CopyData2BRAM(const u8* data, bool second, u32 bytes);
    void SM_DataWriteBuff8(u32 count, bool second);
    int SM_DataCompareBuff8(u32 count, bool second, bool blank);
    /// Wait for the machine. The DUTs that failed; one that timed out has its bit in the upper nibble too.
    u8 SM_ProgData_GetResult();
    u8 SM_VerData_GetResult();
    /// The bit errors of the last compare, a nibble for each DUT; a count stops at 15.
    u32 SM_BitErrorsGet() { return m_SmBitErrReg_p.Read(); }

    // The streaming engine

    void SS_Reset();
    void SS_StartOp(DEV_OP_E op, u32 count, u32 position, bool blank, bool setLength, bool second);
    void SS_CopyBRAMBuffer(u8* target, u32 bytes, u32 position, bool setLength);
    void SS_MassStorageSetBRAMAddr(u32 address);
    void SS_MassStorageSetAddrWrapMode(bool on);
    int SS_MassStorageGetCurrentBRAMBuffer();
    void SD_MassStorageWaitDone();
    void SD_MassStorageLoad(int sectors);
    void SD_MassStorageSetNumPages(int sectors);

private:
    platform::Reg16 m_SingleSktPort_p, m_GangSktPort_p, m_CompareData_p, m_CompareMask_p;
    PerDut<platform::Reg16> m_DutReadReg_p;
    platform::Reg32 m_SmBitErrReg_p;
};

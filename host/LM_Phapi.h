#pragma once

#include "host/Errors.h"
#include "host/FlashProgAPI.h"
#include "platform/Board.h"
#include "platform/Kernel.h"

/// The module's one bridge to the host's object and to the controller board.
class LM_Phapi {
public:
    /// For SetFPGAAccessWS: the wait states that the board had when the bridge was initialised.
    static constexpr int kDefaultWaitStates = -1;

    /// Puts the bridge and its heap into the state of a module that has just been loaded.
    static void Reset();

    /// Keeps the host's object, and initialises the bridge the first time. NULL is ignored.
    static void LMRegisterAPI(FlashProgAPI* host);
    /// Fetches the register addresses and recognises the board (else error 37). Needs a registered host.
    static void Initialize();
    /// Has Initialize call `callback` when it is done. There is room for ten.
    static void InitCallbackSet(void (*callback)());

    /// Hands a fatal error to the host. Without a host it prints the error and returns.
    static void ExceptionThrow(u32 code, u16 line, const char* file, const char* msg);

    /// The private heap: last in, first out, 14336 bytes in at most 13 blocks, each aligned to 4 bytes.
    static void* AlignedBufGet(u32 size);
    static void AlignedBufFree(void* block);
    static u32 HeapBytesHeld();

    /// Milliseconds. Must be called at least once in every wrap of the kernel's clock, about 71 minutes.
    static u32 ClockMS();

    // Sockets. Unlike elsewhere, the `dut` of these calls is the DUT's number, 1 to 4.

    u8 ActiveDUTMaskGet() const;
    /// The same with bit 0 for socket 1.
    u8 ActiveSocketMaskGet() const;
    /// Stores who is selected for single reads, and tells whether single-socket mode is on.
    bool ActiveReadDUTGet(u16* dut) const;
    bool ActiveReadSocketGet(u16* socket) const;
    void SetGangSktMode(u16 dutMask);
    /// 0 selects none.
    void SetSingleSktMode(u16 dut);

    // The FPGA

    u16 FPGAVerGet() const { return static_cast<u16>(m_version.Read()); }
    BoardAddress SingleSktBaseAddrGet() const { return m_singleSktPort; }
    BoardAddress GangSktBaseAddrGet() const { return m_gangPort; }
    /// Sets the wait states, 0 to 15, of the chip select that carries the FPGA.
    void SetFPGAAccessWS(int ws);
    void EnableHWByteSwap(bool on);
    void SetNandLegacyMode(bool on);
    /// The FPGA's bit has the opposite sense while the byte swap is off.
    void EnableAddressShift(bool on);
    /// Mode 1 is the 32-bit shift, mode 0 the plain one, any other none.
    void Set32BitAddressShift(int mode);
    void SetGNGWSBit(bool on);
    /// Drives the oscilloscope trigger pin.
    void ScopePinSet(bool high);
    void OSC_Control_R47(bool on, AlgorithmTypes::OSC_FREQ_E code);

    // Failure records

    /// Keeps the operation and the failing address for each DUT of the mask.
    void SocketFailStatusSet(DEV_OP_E op, u8 dutMask, u64 info);
    /// `nDUT` is an index, 0 to 3. A DUT that has not failed has OP_NO_FAILURE.
    void SocketFailStatusGet(int nDUT, DEV_OP_E& op, u64& info) const;
    void SocketFailStatusClear() { m_failures = {}; }

private:
    friend int SysEvtChk();
    friend void Post2EvtLog(const char* text);
    friend int kx_printf(const char* format, ...);
    friend LM_Phapi& InitializedBridge();

    enum class BoardType { Unknown, FpgaOnChipSelect3, FpgaOnChipSelect0 };

    struct Failure {
        DEV_OP_E op = OP_NO_FAILURE;
        u64 info = 0;
    };

    static void ResetHeap();
    void FetchRegisters(FlashProgAPI& host);
    void DetectBoard();
    platform::Reg32 ChipSelectOptions() const;

    static inline FlashProgAPI* m_flashapi_p = nullptr;
    static inline bool m_initialized = false;

    int m_defaultWaitStates = 8;
    BoardType m_boardType = BoardType::Unknown;
    platform::Reg16 m_socketControl, m_mode, m_options, m_scope;
    platform::Reg32 m_oscControl, m_oscFrequency, m_version;
    BoardAddress m_singleSktPort = 0, m_gangPort = 0, m_compareData = 0, m_compareMask = 0;
    bool m_debugToEventLog = false;
    PerDut<Failure> m_failures = {};
};

extern LM_Phapi theLM_Phapi;

/// theLM_Phapi, initialised first if a host is registered and that is still to do. The calls below go through it.
LM_Phapi& InitializedBridge();

/// The DUTs that are switched on.
u8 ActiveDUTMaskGet();
u8 ActiveSocketMaskGet();
BoardAddress SingleSktBaseAddrGet();
BoardAddress GangSktBaseAddrGet();
void ScopePinSet(bool high);
/// Nonzero: the host wants the operation aborted.
int SysEvtChk();

/// Posts each line of the text to the event log, in pieces of 85 characters.
void Post2EvtLog(const char* text);

/// Debug text, which goes to the event log when "Debug Messages in Eventlog" is set.
int kx_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

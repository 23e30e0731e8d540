#pragma once

#include "host/AlgorithmTypes.h"
#include "host/ImagePageInfo.h"

/// The host's two block selections.
enum class BlockMap : u32 { Erase = 0, Program = 1 /* also verify, blank check and OTP */ };

enum class PinMode : u32 { Level = 1, Strobe = 4 };
enum class DutState : u32 { On = 1, Off = 4 };
enum class ReadPhase : u32 { Address = 1, Data = 2 };
enum class StreamCommand : int { Query = 1, Report = 2, Seek = 3 };

/// What the host knows the FPGA's registers by. The per-DUT ones take four ids each, DUT 1 first.
enum class RegisterId : u32 {
    DutData = 0,
    Control = 4,
    Mode = 5, ///< also the external pin groups
    SocketControl = 6,
    DutSelect = 7,
    PinControl8 = 8, ///< also oscillator control
    PinControl9 = 9,
    Version = 12,
    DutReadBack = 13,
    StrobeConfig = 21, ///< also oscillator frequency
    BusMode = 26,      ///< also the FPGA options
};

/// The host's object as it arrives in signal 3.
class ProgAPI {
protected:
    ~ProgAPI() = default;
};

/// Everything that the host does for a flash algorithm, in the order of its virtual table.
class FlashProgAPI : public ProgAPI {
public:
    static constexpr u32 kInfoImageSize = 18; ///< in bytes, decimal
    static constexpr u32 kOptionByteOrder = 8;
    static constexpr u32 kProgramJob = 1;
    static constexpr u32 kVerifyAfterProgram = 10; ///< a current operation beyond those of DEV_OP_E
    static constexpr u32 kVerifyAfterRead = 13;    ///< likewise

    virtual void Supply1Set(u16 level, bool apply) = 0;
    virtual void Supply2Set(u16 level, bool apply) = 0;
    virtual void Supply3Set(u16 level, bool apply) = 0;
    virtual void PinLevelSet(PIN_NAME_E pin, PIN_LEVEL_E level, u32, u32) = 0;
    virtual void PinModeSet(PIN_NAME_E pin, PinMode mode, PIN_LEVEL_E level) = 0;
    /// Nonzero: the operation is to be aborted.
    virtual int SysEvtChk() = 0;
    virtual void OtpReadBegin(u32) = 0;
    virtual void OtpAccessBegin(u32) = 0;

    virtual BoardAddress BaseAddrGet() = 0;
    virtual BoardAddress GangSktBaseAddrGet() = 0;
    virtual BoardAddress CompareDataAddrGet() = 0;
    virtual BoardAddress CompareMaskAddrGet() = 0;
    virtual BoardAddress SingleSktBaseAddrGet() = 0;

    virtual const char* InfoStringGet(u32 id) = 0;
    virtual bool OptionFlagGet(u32 option) = 0;
    virtual void NandPinsAssign(u32 width, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale, PIN_NAME_E cle) = 0;
    /// Fails the sockets of the mask. False: stop the operation.
    virtual bool MisCompareReport(DEV_OP_E op, u8 dutMask, u32 address, u16 data) = 0;

    virtual bool BlockSelectGet(BlockMap map, u32 block) = 0;
    virtual void BlockSelectSet(BlockMap map, u32 block, bool selected) = 0;
    virtual void BlockSelectCommit() = 0;

    virtual void AccessTimingSet(u32 timing) = 0;
    /// NULL when the host has no memory left.
    virtual void* MemAlloc(u32 bytes) = 0;
    virtual void MemFree(void* block) = 0;

    /// False, and nothing written, when the user has no such parameter. A text stays the host's.
    virtual bool SFValueGet(const char* name, u32* value) = 0;
    virtual bool SFStringGet(const char* name, char** text) = 0;

    virtual void EvtLogPost(const char* line) = 0;
    virtual bool PinAvailable(PIN_NAME_E pin) = 0;
    /// Ends the operation by unwinding the stack. `text` may be NULL.
    virtual void ExceptionThrow(u32 code, u16 line, const char* file, const char* text) = 0;

    virtual void DutStateSet(DutState state, u16 socket) = 0;
    virtual DutState DutStateGet(u16 socket) = 0;
    /// Word 0 of the record is the operation that is running.
    virtual const u32* CurrentOpGet() = 0;
    /// Lends the work space and returns its size in bytes.
    virtual u32 WorkSpaceGet(void** space) = 0;
    /// Copies image bytes to the window's first data pointer and returns how many were available.
    virtual u32 ImageBufGet(u32 offset, ImagePageInfo* window, u32 length) = 0;
    virtual void ReadPhaseSet(ReadPhase phase) = 0;
    virtual BoardAddress HwRegAddrGet(RegisterId id) = 0;
    virtual void BadBlockScanNotify(bool done) = 0;
    virtual void PowerStateNotify(bool on) = 0;
    virtual u32 JobTypeGet() = 0;
    /// Query sets `*a` to 1 and `*b` to the stream's position; Seek and Report take 1 and a position.
    virtual bool MassStorageCtrl(StreamCommand command, u64* a, u64* b, u64* c) = 0;

protected:
    ~FlashProgAPI() = default;
};

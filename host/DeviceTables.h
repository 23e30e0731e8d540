#pragma once

#include "host/AlgorithmTypes.h"

/// A switch in one of the three flag words of DEVPARMS: the word's index above the 32 bits of its mask.
enum class DeviceFlag : u64 {
    LargePageRead = 0x0'00000011,     ///< either bit: a read is 0x00, address, 0x30
    RepeatReadConfirm = 0x0'00000010, ///< 0x30 again after a status poll; 8-bit bursts with interrupts masked
    MaskedAddressCycles = 0x0'00000100,
    StatusAfterEveryPage = 0x0'00001000,
    PulseCeAfterCommand = 0x0'00010000,
    PulseCeBeforeScanId = 0x0'00020000,
    OwnReadyBit = 0x0'00800000,

    ResetBeforeProgram = 0x1'00000001,
    ResetInIdLoop = 0x1'00000002,
    ResetBeforeRead = 0x1'00000004,
    OneResetAfterErase = 0x1'00000008,
    ResetAfterVerifiedBlock = 0x1'00000010,
    DataCycleBeforeSocketSwitch = 0x1'00000020,
    ResetBeforeMarkRead = 0x1'00000040,

    EraseThroughScheme = 0x2'00000001,
    RepeatIdAndStatus = 0x2'00000002,
    NoPageEngine = 0x2'00000004,
    MarkInLastPage = 0x2'00000010,
    MarkInSecondLastPage = 0x2'00000020,
    MarkInFirstPage = 0x2'00000040,
    SubtractStartBlock = 0x2'00001000,
    MaskedVerifyAddress = 0x2'40000000,
    Supply3First = 0x2'80000000,
};

/// The device's parameter record. The host reads it too, so its layout is fixed.
struct DEVPARMS {
    static constexpr u32 kMarkOffsetGiven = 0x8000;

    u32 kind;
    u32 adapter;
    u8 hostValue1;
    u8 hostValue2;
    u16 manufacturerId;
    u16 deviceId; ///< follows the selected die
    u8 busBits;
    u8 reserved1;
    u32 deviceBytes; ///< spare areas included
    u32 sectors;
    u16 packagePins;
    u16 supply1;
    u16 supply2;
    u16 supply3;
    u32 reserved2;
    u32 erasePolls;
    u32 programPolls;
    u32 hostValue3;
    u32 markSetting; ///< with kMarkOffsetGiven, the bits below it are the mark's offset in the spare area
    u32 flags[3];    ///< device flags 1, device flags 2, die and mode flags
    u32 reserved3[5];

    constexpr bool Has(DeviceFlag flag) const { return flags[u64(flag) >> 32] & static_cast<u32>(flag); }
    constexpr void Set(DeviceFlag flag) { flags[u64(flag) >> 32] |= static_cast<u32>(flag); }
    constexpr u32 ReadyBitNumber() const { return flags[0] >> 20 & 7; }
    constexpr u32 BusyPollDelayExponent() const { return flags[1] >> 8 & 15; }
    constexpr u32 Dies() const { return (flags[2] >> 8 & 15) + 1; }
};
static_assert(sizeof(DEVPARMS) == 84 && offsetof(DEVPARMS, flags) == 52);

/// One package pin; only the host interprets it.
struct DEVPINS {
    u32 signal;
    u32 kind;
};

/// One block's place in the image, in bus words, spare areas included.
struct DEVSECTORS {
    u32 first;
    u32 last;
};

/// A run of blocks of one size, for devices too large for DEVSECTORS. A group of no blocks ends the table.
struct DEVSECTORGROUPS {
    u32 blocks;
    u32 blockWords;
};

/// The sizes that do not fit DEVPARMS; only the host reads them.
struct DEVPARMS_64 {
    u64 deviceBytes;
};

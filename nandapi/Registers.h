#pragma once

#include "platform/Types.h"

/// The FPGA NAND controller's addresses and bits.
namespace fpga {

constexpr u16 kOldestStandardVersion = 8;
constexpr u16 kSpecialBuild = 0xF000; ///< a version with any of these bits is not a standard FPGA
constexpr u16 kTsop16Version = 0xF019;
constexpr u16 kFirstAcceleratedVersion = 0xF110;
constexpr u16 kAcceleratedVersion = 0xF111;
constexpr u16 kStreamingVersion = 0xF112;
constexpr int kRevisionShift = 24;

/// The first revision of the accelerated build with each feature.
namespace revision {
constexpr u8 kUsable = 3;
constexpr u8 kSecondBram = 4;
constexpr u8 kExternalPins = 5;
constexpr u8 kBusyPollDelay = 6;
constexpr u8 kUsableStreaming = 2; ///< of the streaming build
} // namespace revision

constexpr BoardAddress kBaseField = 0xFFFF0000;

/// From the FPGA's base.
namespace offset {
constexpr BoardAddress kMachineControl = 0x80;
constexpr BoardAddress kMachineConfig = 0x84;
constexpr BoardAddress kMachineStart = 0x88;
constexpr BoardAddress kCompareResult = 0x8C;
constexpr BoardAddress kSwitchMask1 = 0x90;
constexpr BoardAddress kSwitchMask2 = 0x94;
constexpr BoardAddress kSwitchMask3 = 0x98;
constexpr BoardAddress kMachinePins = 0xA0;
constexpr BoardAddress kBitErrors = 0xA4;
constexpr BoardAddress kExternalPins = 0xA8;
constexpr BoardAddress kBusyWait = 0xAC;
constexpr BoardAddress kStreamAddress = 0xB0;
constexpr BoardAddress kStorageBramAddress = 0x250;
constexpr BoardAddress kFirstBram = 0x10000;
constexpr BoardAddress kAddressRam = 0x12000;
constexpr BoardAddress kSecondBram = 0x14000;
constexpr BoardAddress kStreamingBram = 0x18000;
} // namespace offset

constexpr u32 kBramBytes = 0x2000;
constexpr u32 kAddressSetBytes = 0x20;
constexpr u32 SS_PAGE_RAM_SIZE = 0x4800;

constexpr BoardAddress kBoardTimer = 0xFA20099C;
constexpr BoardAddress kStorageControl = 0xFA800218;
constexpr BoardAddress kStorageLengths[] = {0xFA800228, 0xFA800240};
constexpr BoardAddress kStreamPageRam = 0xFA824000;

// The bus mode register
constexpr u16 kCompareWithOwnData = 0x8;
constexpr u16 kLegacyBus = 0x100;

/// The page state machine's control and status register.
namespace machine {
constexpr u32 kBusy = 0x1;
constexpr int kTimeoutShift = 4;
constexpr u32 kStatusField = 0xFF;
constexpr u32 kStartWrite = 0x100;
constexpr u32 kStartBlankCheck = 0x200;
constexpr u32 kStartCompare = 0x400;
constexpr u32 kReset = 0x10000;
constexpr u32 kInputSelect = 0x20000;
} // namespace machine

/// Its configuration register.
namespace config {
constexpr u32 kAddressCyclesField = 0x7;
constexpr u32 kTwoCycleRead = 0x10;
constexpr u32 kInterleavedVerify = 0x20;
constexpr u32 kBus8 = 0x300;
constexpr u32 kBus16 = 0x400;
constexpr int kWaitStatesShift = 12;
constexpr u32 kWaitStatesField = 0x7000;
} // namespace config

/// Its start register.
namespace start {
constexpr u32 kCountField = 0xFFFF;
constexpr int kPageSizeShift = 16;
constexpr u32 kSecondSet = 0x20000000;
} // namespace start

/// The mass-storage control register.
namespace storage {
constexpr u32 kBusy = 0x400;
constexpr u32 kErrors = 0x800 | 0x1000 | 0x2000;
constexpr u32 kSecondBuffer = 0x4000;
constexpr u32 kStartLoad = 0x20000;
constexpr u32 kWrap = 0x800000;
constexpr int kSectorsShift = 24;
constexpr u32 kSectorsField = 0x3F000000;
constexpr u32 kMuxField = 0xC0000000;
constexpr u32 kMuxToEngine = 0x80000000;
} // namespace storage

} // namespace fpga

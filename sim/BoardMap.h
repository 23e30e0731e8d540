#pragma once

#include "host/FlashProgAPI.h"

/// Where things are on the controller board.
namespace sim::map {

// The processor's own registers
constexpr BoardAddress kImmr = 0xFA200000;
constexpr BoardAddress kBr0 = kImmr + 0x100, kOr0 = kImmr + 0x104, kBr3 = kImmr + 0x118, kOr3 = kImmr + 0x11C;
constexpr BoardAddress kTimer = kImmr + 0x99C;

// The socket bus
constexpr BoardAddress kBus = 0xFA400000;
constexpr BoardAddress kGangPort = kBus + 0x10;
constexpr BoardAddress kSinglePort = kBus + 0x20;

// The FPGA's registers. Each is one register, whatever the width of the access: 16 bits reach its low half.
constexpr BoardAddress kFpga = 0xFA800000;
constexpr BoardAddress kCompareData = kFpga + 0x04;
constexpr BoardAddress kCompareMask = kFpga + 0x08;
constexpr BoardAddress kScope = kFpga + 0x0C;

/// The register that the host knows by this id; for a per-DUT one, that of `dut`.
constexpr BoardAddress Register(RegisterId id, int dut = 0)
{
    return kFpga + 0x10 + 4 * (static_cast<u32>(id) + dut);
}

constexpr BoardAddress kEngineControl = kFpga + 0x80;
constexpr BoardAddress kEngineConfig = kFpga + 0x84;
constexpr BoardAddress kEngineStart = kFpga + 0x88;
constexpr BoardAddress kEngineResult = kFpga + 0x8C;
constexpr BoardAddress kSwitchMask1 = kFpga + 0x90, kSwitchMask2 = kFpga + 0x94, kSwitchMask3 = kFpga + 0x98;
constexpr BoardAddress kEnginePins = kFpga + 0xA0;
constexpr BoardAddress kEngineBitErrors = kFpga + 0xA4;
constexpr BoardAddress kExternalPins = kFpga + 0xA8;
constexpr BoardAddress kEngineBusyWait = kFpga + 0xAC;
constexpr BoardAddress kStreamAddress = kFpga + 0xB0;
constexpr BoardAddress kStorageControl = kFpga + 0x218;
constexpr BoardAddress kStorageLength1 = kFpga + 0x228, kStorageLength2 = kFpga + 0x240;
constexpr BoardAddress kStorageAddress = kFpga + 0x250;
constexpr u32 kRegisterBytes = 0x254;

// Block RAM
constexpr BoardAddress kBlockRam = kFpga + 0x10000;
constexpr BoardAddress kAddressRam = kFpga + 0x12000;
constexpr u32 kAddressSetBytes = 0x20;
constexpr BoardAddress kSecondBuffer = kFpga + 0x14000;
constexpr BoardAddress kStreamingBuffers = kFpga + 0x18000;
constexpr BoardAddress kStreamRam = kFpga + 0x24000;
constexpr u32 kStreamRamBytes = 0x4800;
constexpr u32 kBlockRamBytes = kStreamRam + kStreamRamBytes - kBlockRam;

} // namespace sim::map

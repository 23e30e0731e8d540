// ST NAND01GW3B: 1 Gbit, 8-bit bus, large pages, in a 48-pin TSOP.

#include "device/Device.h"

namespace {

constexpr u32 kBlocks = 1024;
constexpr u32 kPagesPerBlock = 64;
constexpr u32 kMainBytes = 2048;
constexpr u32 kSpareBytes = 64;
constexpr u32 kBlockBytes = kPagesPerBlock * (kMainBytes + kSpareBytes);
constexpr u16 kPackagePins = 48;

// Not constant: the algorithm keeps the ID of the selected die here.
DEVPARMS _parms = {
    .kind = 1,
    .adapter = 54,
    .hostValue1 = 100,
    .hostValue2 = 0,
    .manufacturerId = 0x20,
    .deviceId = 0xF1,
    .busBits = 8,
    .reserved1 = 0,
    .deviceBytes = kBlocks * kBlockBytes,
    .sectors = kBlocks,
    .packagePins = kPackagePins,
    .supply1 = 330,
    .supply2 = 800,
    .supply3 = 300,
    .reserved2 = 0,
    .erasePolls = 3000,
    .programPolls = 750,
    .hostValue3 = 3,
    .markSetting = DEVPARMS::kMarkOffsetGiven | 0,
    .flags = {0x00000001 /* large-page read */, 0x00000001 /* reset before every program command */, 0},
    .reserved3 = {},
};

constexpr auto _pins = [] {
    constexpr u32 kUnused = 0, kLevel = 1, kFast = 4, kSupply = 0x0A, kGround = 0x0B;
    std::array<DEVPINS, kPackagePins> pins;
    pins.fill({0x1F, kUnused});
    const auto pin = [&](u32 number) -> DEVPINS& { return pins[number - 1]; };

    pin(7) = {0x0F, kLevel}; // ready/busy
    pin(8) = {PIN_LEGACY_OE, kFast};
    pin(9) = {0x000100A0, kLevel}; // chip enable
    pin(12) = pin(37) = {0x01, kSupply};
    pin(13) = pin(36) = {0x03, kGround};
    pin(16) = {PIN_LEGACY_CLE, kLevel};
    pin(17) = {PIN_LEGACY_ALE, kLevel};
    pin(18) = {PIN_LEGACY_WE, kFast};
    pin(19) = {PIN_WRITE_PROTECT, kLevel};
    for (u32 i = 0; i < 4; ++i) {
        pin(29 + i) = {0x20 + i, kFast}; // I/O 0 to 3
        pin(41 + i) = {0x24 + i, kFast}; // I/O 4 to 7
    }
    return pins;
}();

constexpr auto _sects = [] {
    std::array<DEVSECTORS, kBlocks> sectors;
    for (u32 block = 0; block < kBlocks; ++block)
        sectors[block] = {block * kBlockBytes, (block + 1) * kBlockBytes - 1};
    return sectors;
}();

constexpr StdNandParamsPins alg_params = {
    .geometry = {.deviceBlocks = kBlocks,
                 .imageBlocks = kBlocks,
                 .pagesPerBlock = kPagesPerBlock,
                 .maxBadBlocks = 20,
                 .mainWords = kMainBytes,
                 .spareWords = kSpareBytes,
                 .aleStyle = 2,
                 .readPolls = 30,
                 .resetPolls = 500},
    .we = PIN_LEGACY_WE,
    .re = PIN_LEGACY_OE,
    .ale = PIN_LEGACY_ALE,
    .cle = PIN_LEGACY_CLE,
    .ce = PIN_LEGACY_CE,
    .se = PIN_LEGACY_SE,
    .schemeParameter = nullptr,
    .blockOffset = 0,
    .reserved = 0,
    .waitStates = 0,
};

} // namespace

DeviceDefinition ServedDevice()
{
    return {.parms = &_parms, .pins = _pins.data(), .sectors = _sects.data(), .params = &alg_params};
}

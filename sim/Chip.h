#pragma once

#include "host/AlgorithmTypes.h"

#include <optional>
#include <vector>

namespace sim {

/// A device's sizes; by default those of the NAND01GW3B. Page sizes are in bus words.
struct Geometry {
    u32 blocks = 1024;
    u32 pagesPerBlock = 64;
    u32 mainWords = 2048;
    u32 spareWords = 64;
    u32 busBits = 8;
    u32 maxBad = 20; ///< the limit handed to the scheme; a socket may have more

    constexpr u32 WordBytes() const { return busBits / 8; }
    constexpr u32 MainBytes() const { return mainWords * WordBytes(); }
    constexpr u32 SpareBytes() const { return spareWords * WordBytes(); }
    constexpr u32 PageBytes() const { return MainBytes() + SpareBytes(); }
    constexpr u32 BlockBytes() const { return pagesPerBlock * PageBytes(); }
    constexpr bool HasLargePages() const { return MainBytes() > 512; }
    bool operator==(const Geometry&) const = default;
};

/// One die. The dies of a device hold its blocks in their order.
struct DieDescription {
    u16 deviceId;
    PIN_NAME_E ce;
    u32 blocks;
};

/// How a device's one-time-programmable area is reached. A reset leaves it again.
struct OtpCommands {
    std::vector<u8> entry = {};
    std::optional<u8> readConfirm = {};    ///< none: the last address cycle starts the read
    std::optional<u8> programConfirm = {}; ///< none: data is programmed as it arrives
};

/// A type of device, as its data sheet describes it.
struct Chip {
    Geometry geometry = {};
    bool confirmsReads = true; ///< a read is 0x00, address, 0x30; otherwise 0x00 or 0x50, and the address
    u32 columnCycles = 2;
    u32 rowCycles = 2;
    u8 readyBit = 0x40;
    u16 manufacturerId = 0x20;
    std::vector<u16> extraIds = {};
    std::vector<DieDescription> dies = {}; ///< none: one die, ID 0xF1, on pin 8
    bool rowsCountFromDie = false;         ///< otherwise a die ignores the row bits above its own
    OtpCommands otp = {};
};

/// A defect at a physical address.
struct Fault {
    enum Kind {
        Program, ///< the status reports failure, the page is unchanged
        Erase,   ///< the status reports failure, the block is unchanged
        Flip,    ///< the bits of `mask` in `byte` read inverted
        Hang,    ///< busy from the programming of this page until the power goes
    };

    Kind kind;
    u32 block;
    u32 page = 0;
    u32 byte = 0;
    u8 mask = 0;
};

/// A byte that a device holds from the start, in a block that otherwise works: a bad-block mark, as a rule.
struct Mark {
    u32 block;
    u32 page;
    u32 byte; ///< from the start of the page
    u8 value = 0x00;
};

/// What sets one device apart from the others of its type.
struct Specimen {
    std::vector<u32> badBlocks = {};
    std::vector<Fault> faults = {};
    std::vector<Mark> marks = {};
    std::vector<u16> id = {}; ///< if given, what every die answers to the ID command
};

} // namespace sim

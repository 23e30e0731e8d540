#pragma once

#include "sim/Chip.h"
#include "sim/ImageData.h"
#include "stdnand/StdNandTables.h"

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <variant>

namespace sim {

enum class Operation { Id, Erase, Blank, Program, Verify, Read };

/// "id", "erase", "blank", "program", "verify" or "read".
const char* NameOf(Operation operation);

/// An FPGA build.
struct Controller {
    u16 version;
    u8 revision;
};

constexpr Controller kStandard = {0x0008, 0};
constexpr Controller kAccelerated = {0xF111, 6};
constexpr Controller kStreaming = {0xF112, 2};

/// A socket adapter and the programmer pins that it wires to the device.
struct Adapter {
    u32 code;
    PIN_NAME_E we, re, ale, cle, ce;
};

/// An adapter that is not a legacy one, on pins that every FPGA build accepts.
constexpr Adapter kRoutedAdapter = {
    600, PIN_NAME_E{186}, PIN_NAME_E{187}, PIN_NAME_E{178}, PIN_NAME_E{177}, PIN_NAME_E{176}};

/// The device type of a job. Left as it is, the module is loaded as it ships; otherwise with tables made from this.
struct DeviceDescription {
    Geometry geometry = {};
    std::optional<u32> imageBlocks = {};   ///< the blocks of the image area; by default all
    std::vector<DeviceFlag> flags = {};    ///< beside those of the served device
    std::optional<Adapter> adapter = {};   ///< by default the served device's, a legacy one
    std::vector<DieDescription> dies = {}; ///< for more than one
    std::vector<u16> extraIds = {};        ///< what the device answers after its two ID bytes
    OtpCommands otp = {};
    std::vector<NAND_OTP_Info::Sector> otpSectors = {};
    bool marksIn8BitStyle = false;
    /// Has the last word on the tables. The devices follow it in their IDs, address cycles, read style and ready bit.
    std::function<void(DEVPARMS&, StdNandParamsPins&)> adjust = {};

    u32 ImageBlocks() const { return imageBlocks.value_or(geometry.blocks); }
};

/// `count` blocks from `first` on.
struct BlockRange {
    u32 first;
    u32 count = 1;

    bool Holds(u32 block) const { return block >= first && block - first < count; }
};

/// Whether one of the ranges holds the block.
inline bool AnyHolds(const std::vector<BlockRange>& ranges, u32 block)
{
    return std::ranges::any_of(ranges, [&](const BlockRange& range) { return range.Holds(block); });
}

using Parameter = std::variant<u32, std::string>;

/// The most that the host shows the module of the image at a time: a window stays within reach of its 32-bit offsets,
/// and of a 32-bit machine.
constexpr u32 kMostWindowBytes = 512 << 20;

/// Everything that a job is made of.
struct JobDescription {
    ImageData image = {};     ///< whole pages, block after block; no larger than the image area
    bool spareInImage = true; ///< false: main areas only, in `image` and in what is read back
    std::vector<Operation> operations = {};
    Controller controller = kAccelerated;
    u32 windowBlocks = 0; ///< 0: the whole image area in one window, as far as kMostWindowBytes allow
    bool byteOrderFlag = false;
    DeviceDescription device = {};
    std::map<std::string, Parameter, std::less<>> parameters = {};
    /// The order in which a report names parameters; those that it leaves out come behind, by name.
    std::vector<std::string> parameterOrder = {};
    PerDut<std::optional<Specimen>> sockets = {}; ///< by DUT: socket 4 comes first

    // Ways in which the host can differ from the usual one.

    std::vector<BlockRange> deselectedForProgram = {};
    std::vector<BlockRange> deselectedForErase = {};
    std::optional<u32> readBlocks = {}; ///< a read, and a verify after it, end behind this many blocks
    u32 systemEventAt = 0;              ///< from this check on, counted from 1 at each power-up; 0: never
    bool stopAtFirstFailure = false;    ///< the answer to every report is "stop"
    u32 failingAllocation = 0;          ///< this call of MemAlloc, counted from 1, gets NULL; 0: none
    u32 workSpaceBlocks = 192;
};

} // namespace sim

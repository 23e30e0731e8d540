#pragma once

#include "platform/Types.h"

#include <array>

/// The enumerations that the host and the algorithm share.
struct AlgorithmTypes {
    enum DEV_OP_E : u32 {
        OP_ID_CHECK = 0,
        OP_BLANK_CHECK = 1,
        OP_ERASE = 2,
        OP_PROGRAM = 3,
        OP_VERIFY = 5,
        OP_READ = 6, ///< also: a socket rejected by a scheme, a device still busy, bad blocks changed by power-down
        OP_BAD_BLOCK_DETECTION = 7,
        OP_NO_FAILURE = 22,
    };

    /// Types 3, 4, 6, 8 and 9 are classes of other modules.
    enum ALGO_TYPE_E : u32 { ALGO_PLAIN = 1, ALGO_FLASH = 2, ALGO_IMAGE_PAGING = 5 };

    enum ALG_SUPPORT_QUERY_E : u32 { SUPPORT_IMAGE_PAGING = 0, SUPPORT_SWIFT_STREAM = 2 };

    enum OSC_FREQ_E : u8 {};
};

using DEV_OP_E = AlgorithmTypes::DEV_OP_E;
using ALGO_TYPE_E = AlgorithmTypes::ALGO_TYPE_E;
using ALG_SUPPORT_QUERY_E = AlgorithmTypes::ALG_SUPPORT_QUERY_E;
using enum AlgorithmTypes::DEV_OP_E;

enum PROG_API_TYPE_E : u32 { PROG_API_DEFAULT = 1, PROG_API_FLASH = 2 };

/// What a device operation answers.
enum class Result : int {
    Pass = 0,
    Aborted = 1,       ///< by a system event of the host
    AddressFailed = 2, ///< also the answer of an operation that is not supported
    NotBlank = 3,
    ProgramFailed = 6,
    EraseFailed = 10,
    VerifyFailed = 11,
    ReadFailed = 12,
};

/// A programmer pin. Any number is valid, as in PIN_NAME_E{178}; those that the algorithm itself knows have names.
enum PIN_NAME_E : u32 {
    PIN_NONE = 0,
    PIN_LEGACY_CE = 8,
    PIN_WRITE_PROTECT = 12,
    PIN_LEGACY_CLE = 164,
    PIN_LEGACY_ALE = 165,
    PIN_LEGACY_WE = 166,
    PIN_LEGACY_OE = 167,
    PIN_LEGACY_SE = 169,
    PIN_ADAPTER_AUX = 179,
};

enum PIN_LEVEL_E : u32 { PIN_LOW = 0, PIN_HIGH = 1 };

// The four devices under test. In code a `dut` is an index from 0 (DUT 1) to 3 (DUT 4), and a DUT mask has bit `dut`
// for each. The user sees sockets, which count the other way round.
constexpr int MAX_SOCKET_NUM = 4;
constexpr std::array<int, MAX_SOCKET_NUM> kDuts = {0, 1, 2, 3};
constexpr u8 kAllDuts = 0x0F;

template <typename T>
using PerDut = std::array<T, MAX_SOCKET_NUM>;

constexpr u8 DutBit(int dut)
{
    return static_cast<u8>(1 << dut);
}

/// The socket number that the user sees: 4 for index 0.
constexpr int SocketOf(int dut)
{
    return MAX_SOCKET_NUM - dut;
}

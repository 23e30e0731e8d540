#pragma once

#include "platform/Types.h"

#include <cstdarg>
#include <string>

/// The class codes of fatal errors.
enum class Error : u32 {
    HeapExhausted = 31,
    Assertion = 32, ///< also a failed self-check of the controller
    NotSupported = 33,
    UnknownBoard = 37,
    BadArgument = 39,
    OutOfRange = 40, ///< a block or a page
    ImageTooLarge = 41,
    WorkSpaceTooSmall = 545,
    Configuration = 552, ///< also an internal error
    BadSetting = 553,    ///< also a failure at run time
    StreamSeekRefused = 689,
};

/// The place of a call: as a default argument, the caller's.
struct Where {
    Where(const char* file = __builtin_FILE(), int line = __builtin_LINE()) : file(file), line(static_cast<u16>(line))
    {}
    const char* file;
    u16 line;
};

/// What Fail throws when there is no host to do the unwinding.
struct FatalError {
    Error code;
};

/// Formats a text of at most 999 characters.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatList(const char* format, va_list arguments) __attribute__((format(printf, 1, 0)));

/// Hands a fatal error to the host, which unwinds the stack. Without a host it prints the error and returns.
void ExcErrorMsg(u32 code, u16 line, const char* file, const char* text);

/// Raises a fatal error through ExcErrorMsg, and never returns, host or no host.
[[noreturn]] void Fail(Error code, const char* text = nullptr, Where where = {});
[[noreturn]] void Fail(Error code, const std::string& text, Where where = {});

/// Error 32 "assert failed: " and `condition`, unless it `holds`.
inline void Assert(bool holds, const char* condition, Where where = {})
{
    if (!holds)
        Fail(Error::Assertion, Format("assert failed: %s", condition), where);
}

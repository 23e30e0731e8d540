#pragma once

#include <cerrno>
#include <system_error>

namespace sim {

/// Throws std::system_error for a call that has failed, with the errno that it left unless `error` is given; its text
/// is "WHAT: REASON". Call it at once: a call in between may change errno.
[[noreturn]] inline void FailWithErrno(const char* what, int error = errno)
{
    throw std::system_error(error, std::generic_category(), what);
}

} // namespace sim

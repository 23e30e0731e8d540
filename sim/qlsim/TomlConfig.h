#pragma once

// toml++ reads this before its own settings (TOML_CONFIG_HEADER, set for every file that includes the library), so
// that every file sees one definition of its inline functions.

#ifdef NDEBUG
// Under NDEBUG the library takes its checks for granted: on a spoiled job file that is undefined behaviour.
#error "toml++ must not be built with NDEBUG"
#endif

#include <stdexcept>

namespace qlsim {

/// The TOML library found its own state impossible: a fault of the library that a job file brought about. Thrown in
/// place of the library's assertion, which would abort the run.
struct TomlCheckFailed : std::logic_error {
    using logic_error::logic_error;
};

[[noreturn]] void FailTomlCheck(const char* expression);

} // namespace qlsim

#define TOML_ASSERT(expression) ((expression) ? static_cast<void>(0) : ::qlsim::FailTomlCheck(#expression))

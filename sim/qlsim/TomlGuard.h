#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qlsim {

constexpr unsigned kMaxKeyParts = 64;
constexpr unsigned kMaxNesting = 64;

/// Where a TOML document would lead the TOML library astray, and how.
struct TomlHazard {
    unsigned line;
    std::string reason;
};

/// Looks over the bytes of a TOML document, before the TOML library sees them, for what toml++ 3.3.0 cannot take:
/// - a key of more than kMaxKeyParts parts, or a value inside more than kMaxNesting tables and arrays (each part of a
///   key, each array and each inline table counts one): the library descends once for each level, and a document of
///   a few megabytes would exhaust the stack;
/// - a character that it takes for impossible where it looks for white space (see CheckCharacter).
/// Bytes that are no TOML otherwise are left for the library to refuse.
std::optional<TomlHazard> FindTomlHazard(std::string_view text);

} // namespace qlsim

#pragma once

#include <filesystem>

namespace qlsim {

/// The temporary files of the outputs, for a signal that ends the run to remove.
class TemporaryFiles {
public:
    /// False when every slot is taken.
    static bool Add(const std::filesystem::path& path);
    static void Remove(const std::filesystem::path& path);
};

} // namespace qlsim

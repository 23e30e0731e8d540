#pragma once

#include "sim/qlsim/Signals.h"

#include <filesystem>

namespace qlsim {

/// The temporary files of the outputs, which a signal that ends the run removes.
class TemporaryFiles {
public:
    /// Held across making a file and adding it, and across renaming one and removing it: a signal that ends the run
    /// waits for it, so that every file made is removed and no renamed one is. Only across those calls: never across
    /// a sync.
    class Lock {
    private:
        Signals::Deferral m_deferral;
    };

    /// False when every slot is taken.
    static bool Add(const std::filesystem::path& path);
    static void Remove(const std::filesystem::path& path);
    /// Removes every file added and not removed. Async-signal-safe: it is the run's end on a signal.
    static void RemoveAll();
};

} // namespace qlsim

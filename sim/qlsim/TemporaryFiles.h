#pragma once

#include <csignal>
#include <filesystem>
#include <mutex>

namespace qlsim {

/// The temporary files of the outputs, which a signal that ends the run removes.
class TemporaryFiles {
public:
    /// To be called first in `main`, before any thread or file is made. From then on every signal whose default action
    /// ends the process removes the files and ends the run with 128 + its number, on whichever thread it lands; one
    /// that the caller ignores, as nohup does, stays ignored. SIGXFSZ is ignored, so that a write past the file-size
    /// limit fails and is reported.
    static void RemoveOnSignals();

    /// Held across making a file and adding it, and across renaming one and removing it: a signal that ends the run
    /// waits for it, so that every file made is removed and no renamed one is.
    class Lock {
    public:
        Lock();
        ~Lock();

    private:
        sigset_t m_mask;
        std::unique_lock<std::recursive_mutex> m_lock;
    };

    /// False when every slot is taken.
    static bool Add(const std::filesystem::path& path);
    static void Remove(const std::filesystem::path& path);
};

} // namespace qlsim

// The signals that the run raises in itself, which no other process can send it: each ends the run by that signal,
// once the temporary files are gone. Each case runs in a process of its own.

#include "sim/qlsim/Signals.h"
#include "sim/qlsim/TemporaryFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

using namespace qlsim;

namespace {

#ifdef __SANITIZE_ADDRESS__
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

/// Touches a page that may not be read.
void Fault()
{
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    std::exit(*static_cast<volatile char*>(page));
}

/// Touches a page of a mapped file that has since shrunk to nothing.
void BusError(const std::filesystem::path& folder)
{
    const std::string name = (folder / "shrunk").string();
    const int file = open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_EQ(ftruncate(file, 4096), 0);
    void* page = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, file, 0);
    ASSERT_NE(page, MAP_FAILED);
    ASSERT_EQ(ftruncate(file, 0), 0);
    std::exit(*static_cast<volatile char*>(page));
}

struct Case {
    const char* what;
    std::function<void(const std::filesystem::path& folder)> raise;
    int signal;
    /// The address sanitizer handles it itself: it prints its report and exits with 1.
    bool sanitizerHandles;
};

const Case kCases[] = {
    {"abort()", [](const auto&) { std::abort(); }, SIGABRT, false},
    {"abort() while a file is being made",
     [](const auto&) {
         const TemporaryFiles::Lock lock;
         std::abort();
     },
     SIGABRT, false},
    {"a read of a page that may not be read", [](const auto&) { Fault(); }, SIGSEGV, true},
    {"a read beyond the end of a mapped file", BusError, SIGBUS, true},
};

TEST(Signals, TheRunsOwnSignalsEndItByThemOnceItsFilesAreGone)
{
    const std::filesystem::path folder =
        std::filesystem::path(testing::TempDir()) / "signals" / std::to_string(getpid());
    std::filesystem::create_directories(folder);
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.what);
        const std::filesystem::path temporary = folder / "qlsim-00000000.tmp";
        const auto run = [&] {
            Signals::EndRunOnSignals(TemporaryFiles::RemoveAll);
            close(open(temporary.c_str(), O_WRONLY | O_CREAT, 0600));
            if (!TemporaryFiles::Add(temporary))
                std::_Exit(10);
            test.raise(folder);
        };
        if (kSanitized && test.sanitizerHandles)
            EXPECT_EXIT(run(), testing::ExitedWithCode(1), "AddressSanitizer");
        else
            EXPECT_EXIT(run(), testing::KilledBySignal(test.signal), "");
        EXPECT_FALSE(std::filesystem::exists(temporary));
        std::filesystem::remove(temporary);
    }
    std::filesystem::remove_all(folder);
}

} // namespace

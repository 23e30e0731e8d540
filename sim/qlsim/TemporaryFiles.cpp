#include "sim/qlsim/TemporaryFiles.h"

#include <array>
#include <climits>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace qlsim {
namespace {

/// The handler only reads the slots, so each name is written before its slot is marked as used.
struct Slot {
    char name[PATH_MAX];
    volatile std::sig_atomic_t used;
};

std::array<Slot, 16> slots = {};

void RemoveAllAndDie(int signal)
{
    for (const Slot& slot : slots)
        if (slot.used)
            unlink(slot.name);
    raise(signal);
}

void InstallHandlers()
{
    static const bool installed = [] {
        for (int signal : {SIGHUP, SIGINT, SIGPIPE, SIGTERM}) {
            struct sigaction action = {};
            // A signal that the caller has us ignore, as nohup does, stays ignored.
            if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN)
                continue;
            action.sa_handler = RemoveAllAndDie;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_RESETHAND;
            sigaction(signal, &action, nullptr);
        }
        return true;
    }();
    (void)installed;
}

} // namespace

bool TemporaryFiles::Add(const std::filesystem::path& path)
{
    InstallHandlers();
    for (Slot& slot : slots) {
        if (slot.used)
            continue;
        std::strncpy(slot.name, path.c_str(), sizeof slot.name - 1);
        slot.used = 1;
        return true;
    }
    return false;
}

void TemporaryFiles::Remove(const std::filesystem::path& path)
{
    for (Slot& slot : slots)
        if (slot.used && path == slot.name)
            slot.used = 0;
}

} // namespace qlsim

#include "sim/qlsim/TemporaryFiles.h"

#include <array>
#include <atomic>
#include <climits>
#include <cstring>
#include <unistd.h>

namespace qlsim {
namespace {

/// Read by whoever ends the run, under the lock; each name is written before its slot is marked as used.
struct Slot {
    char name[PATH_MAX];
    std::atomic<bool> used;
};

std::array<Slot, 16> slots = {};

} // namespace

bool TemporaryFiles::Add(const std::filesystem::path& path)
{
    const Lock lock;
    for (Slot& slot : slots) {
        if (slot.used.load(std::memory_order_relaxed))
            continue;
        std::strncpy(slot.name, path.c_str(), sizeof slot.name - 1);
        slot.used.store(true, std::memory_order_release);
        return true;
    }
    return false;
}

void TemporaryFiles::Remove(const std::filesystem::path& path)
{
    const Lock lock;
    for (Slot& slot : slots)
        if (slot.used.load(std::memory_order_relaxed) && path == slot.name)
            slot.used.store(false, std::memory_order_release);
}

void TemporaryFiles::RemoveAll()
{
    for (const Slot& slot : slots)
        if (slot.used.load(std::memory_order_acquire))
            unlink(slot.name);
}

} // namespace qlsim

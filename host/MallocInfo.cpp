/*
 * Keeps one global list of allocation records, in the order in which they were added. Only the
 * address of a block is stored, and the block itself is never read or freed here.
 */
#include "host/MallocInfo.h"

#include "platform/Kernel.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kMaxFileName = 100;

struct Allocation {
    const void* block;
    u32 line;
    std::string file;
};

std::vector<Allocation> MallocInfo;

} // namespace

void AddMallocInfo(const void* block, u32 line, const char* file)
{
    // The name is copied and cut to its first 100 characters, so the caller's string need not
    // outlive the call. It must not be null, because string_view measures it.
    MallocInfo.push_back({block, line, std::string(std::string_view(file).substr(0, kMaxFileName))});
}

void RemoveMallocInfo(const void* block)
{
    // Finds the oldest match, so a block that was added twice needs two removals.
    const auto record = std::ranges::find(MallocInfo, block, &Allocation::block);
    if (record == MallocInfo.end())
        dbgprintf("DynPtrArray::Remove: element not in list\n");
    else
        MallocInfo.erase(record);
}

void DumpMallocInfo()
{
    dbgprintf("DumpMallocInfo:\n");
    for (const Allocation& record : MallocInfo)
        dbgprintf("MALLOC: p=0x%X, %s line %d\n", static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(record.block)),
                  record.file.c_str(), static_cast<int>(record.line));
}

void ClearMallocInfo()
{
    MallocInfo.clear();
}

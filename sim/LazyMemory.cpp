#include "sim/LazyMemory.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace sim {
namespace {

/// A multiple of any machine's page size.
constexpr std::size_t kAlignment = 64 << 10;
constexpr std::size_t kTileBytes = 2 << 20;

std::size_t Aligned(std::size_t bytes)
{
    return (bytes + kAlignment - 1) / kAlignment * kAlignment;
}

/// A file of kTileBytes times `fill`, to be mapped over and over; negative if there can be none.
int Tile(u8 fill)
{
    static std::map<u8, int> tiles;
    const auto [tile, isNew] = tiles.try_emplace(fill, -1);
    if (isNew) {
        const std::vector<u8> bytes(kTileBytes, fill);
        const int file = memfd_create("tile", MFD_CLOEXEC);
        if (file >= 0 && write(file, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()))
            tile->second = file;
    }
    return tile->second;
}

/// Unmaps what LazyMemory mapped, and knows where the mappings of the fill's file begin.
struct Mapping {
    u8* base;
    std::size_t size;
    std::size_t tiledFrom; ///< `size` where there are none
    u8 fill;

    void operator()(u8*) const { munmap(base, size); }
};

/// Where the system says, for each page of this process, whether it is present; negative where it does not.
int PageMap()
{
    static const int file = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    return file;
}

void* Map(void* at, std::size_t bytes, int flags, int file)
{
    void* mapped = mmap(at, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_NORESERVE | flags, file, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    return mapped;
}

} // namespace

std::shared_ptr<u8> LazyMemory(std::size_t bytes, u8 fill, std::span<const u8> start)
{
    const std::size_t size = Aligned(std::max({bytes, start.size(), std::size_t{1}}));
    const int tile = Tile(fill);
    const std::size_t eager = tile < 0 ? size : Aligned(start.size());
    u8* const base = static_cast<u8*>(Map(nullptr, size, MAP_ANONYMOUS, -1));
    const std::shared_ptr<u8> memory(base, Mapping{base, size, eager, fill});
    std::fill(std::copy(start.begin(), start.end(), memory.get()), memory.get() + eager, fill);
    for (std::size_t at = eager; at < size; at += kTileBytes)
        Map(memory.get() + at, std::min(kTileBytes, size - at), MAP_FIXED, tile);
    return memory;
}

void ReleaseFill(const std::shared_ptr<u8>& memory)
{
    const Mapping* mapping = std::get_deleter<Mapping>(memory);
    if (!mapping || PageMap() < 0)
        return;
    constexpr u64 kPresent = u64{1} << 63;
    constexpr std::size_t kEntriesAtATime = 512;
    const std::size_t pageBytes = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::vector<u8> filled(pageBytes, mapping->fill);
    std::vector<u64> entries(kEntriesAtATime);

    // A page is given back only if it holds the fill, whatever the system says of it: its word on a page is not
    // always about this process's own addresses (an emulator may place them elsewhere).
    u8* const end = mapping->base + mapping->size;
    u8* run = nullptr;
    const auto giveBack = [&](u8* upTo) {
        if (run)
            madvise(run, static_cast<std::size_t>(upTo - run), MADV_DONTNEED);
        run = nullptr;
    };
    for (u8* at = mapping->base + mapping->tiledFrom; at < end; at += kEntriesAtATime * pageBytes) {
        const std::size_t pages =
            std::min<std::size_t>(kEntriesAtATime, static_cast<std::size_t>(end - at) / pageBytes);
        const auto offset = static_cast<off_t>(reinterpret_cast<std::uintptr_t>(at) / pageBytes * sizeof(u64));
        if (pread(PageMap(), entries.data(), pages * sizeof(u64), offset) != static_cast<ssize_t>(pages * sizeof(u64)))
            return giveBack(at);
        for (std::size_t index = 0; index < pages; ++index) {
            u8* page = at + index * pageBytes;
            if ((entries[index] & kPresent) && std::memcmp(page, filled.data(), pageBytes) == 0)
                run = run ? run : page;
            else
                giveBack(page);
        }
    }
    giveBack(end);
}

} // namespace sim

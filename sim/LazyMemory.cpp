#include "sim/LazyMemory.h"

#include <algorithm>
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
    const std::shared_ptr<u8> memory(static_cast<u8*>(Map(nullptr, size, MAP_ANONYMOUS, -1)),
                                     [size](u8* base) { munmap(base, size); });
    const int tile = Tile(fill);
    const std::size_t eager = tile < 0 ? size : Aligned(start.size());
    std::fill(std::copy(start.begin(), start.end(), memory.get()), memory.get() + eager, fill);
    for (std::size_t at = eager; at < size; at += kTileBytes)
        Map(memory.get() + at, std::min(kTileBytes, size - at), MAP_FIXED, tile);
    return memory;
}

} // namespace sim

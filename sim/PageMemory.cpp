/*
 * Supplies memory for the simulated pages and for large buffers. Pages are cut from big chunks by
 * a pool that takes them back, sorted by exact size, when their last owner lets go, while large
 * buffers are ordinary vectors whose memory is advised before it is filled.
 */
#include "sim/PageMemory.h"

#include <algorithm>
#include <map>
#include <sys/mman.h>

namespace sim {
namespace {

constexpr std::size_t kHugePage = 2 << 20;

/// Only advice, and only for memory that has not been touched yet.
void PreferHugePages(void* memory, std::size_t bytes)
{
    // std::align moves `memory` up to a huge page boundary and takes the gap off `bytes`, or gives
    // null if no huge page fits. 5 MiB that begin 1 MiB past a boundary leave 4 MiB to advise.
    if (std::align(kHugePage, kHugePage, memory, bytes))
        madvise(memory, bytes / kHugePage * kHugePage, MADV_HUGEPAGE);
}

/// Cuts pages from large chunks, and reuses those that come back.
class Pool {
public:
    std::span<u8> Take(std::size_t bytes)
    {
        if (std::vector<u8*>& unused = m_unused[bytes]; !unused.empty()) {
            const std::span page(unused.back(), bytes);
            unused.pop_back();
            return page;
        }
        if (m_rest.size() < bytes) {
            // What was left of the old chunk is not cut any more, but m_chunks still owns it, as
            // pages in use point there.
            const std::size_t size = std::max(bytes, 16 * kHugePage);
            m_rest = {m_chunks.emplace_back(std::make_unique_for_overwrite<u8[]>(size)).get(), size};
            PreferHugePages(m_rest.data(), size);
        }
        const std::span page = m_rest.first(bytes);
        m_rest = m_rest.subspan(bytes);
        return page;
    }

    void GiveBack(std::span<u8> page) { m_unused[page.size()].push_back(page.data()); }

private:
    std::vector<std::unique_ptr<u8[]>> m_chunks;
    std::span<u8> m_rest;
    std::map<std::size_t, std::vector<u8*>> m_unused;
};

/// Never destroyed: static objects hold pages too.
Pool& ThePool()
{
    static Pool* const pool = new Pool;
    return *pool;
}

struct PooledPage {
    explicit PooledPage(std::span<const u8> source) : memory(ThePool().Take(source.size())), bytes(memory)
    {
        std::copy_n(source.data(), source.size(), memory.data());
    }
    // A copy would give the same memory back twice.
    PooledPage(const PooledPage&) = delete;
    ~PooledPage() { ThePool().GiveBack(memory); }

    std::span<u8> memory;
    std::span<const u8> bytes;
};

} // namespace

SharedPage MakePage(std::span<const u8> bytes)
{
    const auto page = std::make_shared<PooledPage>(bytes);
    // Points to the span but shares ownership of the whole PooledPage, so the last holder returns
    // the memory to the pool.
    return {page, &page->bytes};
}

std::vector<u8> LargeBuffer(std::size_t bytes, u8 fill)
{
    std::vector<u8> buffer;
    buffer.reserve(bytes);
    PreferHugePages(buffer.data(), bytes);
    buffer.resize(bytes, fill);
    return buffer;
}

} // namespace sim

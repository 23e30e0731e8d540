/*
 * Holds an image's bytes behind one shared pointer, whether they come from a vector or from a
 * mapped file, so the last handle or window to go frees or unmaps them.
 */
#include "sim/ImageData.h"

#include "sim/SystemError.h"

#include <algorithm>
#include <limits>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace sim {

ImageData::ImageData(std::vector<u8> bytes)
{
    const auto owner = std::make_shared<std::vector<u8>>(std::move(bytes));
    m_bytes = {owner, owner->data()};
    m_size = owner->size();
}

ImageData ImageData::Map(int file, bool shared)
{
    struct stat status = {};
    if (fstat(file, &status) != 0)
        FailWithErrno("fstat");
    ImageData image;
    // mmap refuses a length of 0, so an empty file gives the empty handle.
    if (status.st_size == 0)
        return image;
    if (static_cast<u64>(status.st_size) > std::numeric_limits<std::size_t>::max())
        throw std::system_error(std::make_error_code(std::errc::file_too_large), "mmap");
    const std::size_t size = static_cast<std::size_t>(status.st_size);
    const int flags = shared ? MAP_SHARED : MAP_PRIVATE | MAP_NORESERVE;
    void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, flags, file, 0);
    if (mapped == MAP_FAILED)
        FailWithErrno("mmap");
    image.m_bytes = {static_cast<u8*>(mapped), [size](u8* bytes) { munmap(bytes, size); }};
    image.m_size = size;
    image.m_mapped = true;
    return image;
}

void ImageData::LetGo(std::size_t offset, std::size_t bytes) const
{
    if (!m_mapped || offset >= m_size)
        return;
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // madvise wants a page-aligned start: with 4096-byte pages, offset 5000 and 100 bytes give
    // from = 4096 and a length of 1004, which the kernel rounds up to the whole page.
    const std::size_t from = offset / page * page;
    madvise(m_bytes.get() + from, std::min(offset + bytes, m_size) - from, MADV_DONTNEED);
}

} // namespace sim

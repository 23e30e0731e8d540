#include "sim/qlsim/ImageFile.h"

#include "sim/SystemError.h"
#include "sim/qlsim/Signals.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <stdexcept>
#include <sys/mman.h>
#include <system_error>
#include <unistd.h>

namespace qlsim {
namespace {

/// What the mender of bus errors knows of the mapping. A file that shrinks takes the pages of the mapping behind its
/// new end with it, and touching one of them raises SIGBUS.
struct Watch {
    std::atomic<std::uintptr_t> start = 0; ///< 0 while nothing is mapped
    std::atomic<std::size_t> bytes = 0;
    std::atomic<int> file = -1;
    std::atomic<bool> lost = false; ///< the mapping has been replaced
};
static_assert(std::atomic<std::uintptr_t>::is_always_lock_free && std::atomic<std::size_t>::is_always_lock_free &&
              std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

Watch watch;

/// A fault of the image's: within its mapping, or while its file is shorter than the mapping. The fault's address
/// alone is not enough, as an emulator may give it a page off.
bool IsTheImages(const void* address)
{
    const std::uintptr_t start = watch.start, at = reinterpret_cast<std::uintptr_t>(address);
    const std::size_t bytes = watch.bytes;
    if (start == 0 || watch.lost)
        return false;
    struct stat status = {};
    return (at >= start && at - start < bytes) ||
           (fstat(watch.file, &status) == 0 && static_cast<u64>(status.st_size) < bytes);
}

/// Maps fresh memory over the whole mapping, so that the operation goes on over zeros and the job ends after it. Any
/// other fault is not the image's; nor is one that comes again.
bool MendBusError(const siginfo_t& fault)
{
    const int saved = errno;
    const bool mended = IsTheImages(fault.si_addr) &&
                        mmap(reinterpret_cast<void*>(watch.start.load()), watch.bytes, PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE, -1, 0) != MAP_FAILED;
    if (mended)
        watch.lost = true;
    errno = saved;
    return mended;
}

bool operator==(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_mtim == b.st_mtim &&
           a.st_ctim == b.st_ctim;
}

} // namespace

ImageFile::ImageFile(const Path& path, u64 limit) : m_path(path)
{
    if (watch.start != 0)
        throw std::logic_error("a second image is mapped");
    // The one open of the image: what the job checks, maps and watches is that file, whatever its name leads to later.
    m_file = OpenReadable(path, limit, m_identity).Release();
    try {
        m_data = sim::ImageData::Map(m_file);
    } catch (const std::system_error& error) {
        close(m_file);
        sim::FailWithErrno(path.c_str(), error.code().value());
    }
    // The job began with the file as it was mapped.
    m_changed = static_cast<u64>(m_identity.st_size) != m_data.size();
    watch.lost = false;
    if (m_data.empty())
        return;

    watch.file = m_file;
    watch.bytes = m_data.size();
    watch.start = reinterpret_cast<std::uintptr_t>(m_data.Bytes().data());
    Signals::MendBusErrors(MendBusError);
}

ImageFile::~ImageFile()
{
    // The mapping is forgotten before it may go, so that a fault in what is mapped there later is not taken for one
    // of the image's.
    watch.start = 0;
    Signals::MendBusErrors(nullptr);
    close(m_file);
}

bool ImageFile::Changed()
{
    struct stat opened = {}, named = {};
    m_changed = m_changed || watch.lost || fstat(m_file, &opened) != 0 || !SameFile(opened, m_identity) ||
                stat(m_path.c_str(), &named) != 0 || !SameFile(named, m_identity);
    return m_changed;
}

} // namespace qlsim

#include "sim/qlsim/ReadArea.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <system_error>
#include <unistd.h>

namespace qlsim {
namespace {

/// What is written or read at a time.
constexpr std::size_t kChunkBytes = 1 << 20;

} // namespace

ReadIntoFile::ReadIntoFile(const Path& folder) : m_folder(folder)
{
    m_file = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (m_file < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) {
        // A file system without unnamed files: one with a name that nobody else can hold, gone at once.
        std::string name = (folder / ".read.XXXXXX").string();
        m_file = mkostemp(name.data(), O_CLOEXEC);
        if (m_file >= 0)
            unlink(name.c_str());
    }
    if (m_file < 0)
        throw FileError(folder, std::string("cannot hold what is read: ") + std::strerror(errno));
}

ReadIntoFile::~ReadIntoFile()
{
    m_area = {};
    close(m_file);
}

sim::ImageData ReadIntoFile::Erased(u64 bytes)
{
    m_area = {};
    if (ftruncate(m_file, 0) != 0)
        throw FileError(m_folder, std::strerror(errno));
    const std::vector<u8> erased(kChunkBytes, 0xFF);
    for (u64 at = 0; at < bytes;) {
        const ssize_t written = pwrite(m_file, erased.data(), std::min<u64>(kChunkBytes, bytes - at), at);
        if (written <= 0)
            throw FileError(m_folder, std::string("cannot hold what is read: ") + std::strerror(errno));
        at += written;
    }
    try {
        m_area = sim::ImageData::Map(m_file, /*shared*/ true);
    } catch (const std::system_error& error) {
        throw FileError(m_folder, error.code().message());
    }
    return m_area;
}

void ReadIntoFile::Release()
{
    // The pages stay in the file; whoever looks at them again reads them back from there.
    if (!m_area.empty())
        madvise(m_area.Bytes().data(), m_area.size(), MADV_DONTNEED);
}

void ReadIntoFile::WriteTo(OutputFile& file, const sim::Geometry& geometry, bool spareInImage) const
{
    const std::size_t pageBytes = geometry.PageBytes(), keptBytes = spareInImage ? pageBytes : geometry.MainBytes();
    const std::size_t pagesAtATime = std::max<std::size_t>(kChunkBytes / pageBytes, 1);
    std::vector<u8> chunk(pagesAtATime * pageBytes);
    for (u64 at = 0; at < m_area.size(); at += chunk.size()) {
        const std::size_t bytes = static_cast<std::size_t>(std::min<u64>(chunk.size(), m_area.size() - at));
        if (pread(m_file, chunk.data(), bytes, static_cast<off_t>(at)) != static_cast<ssize_t>(bytes))
            throw FileError(m_folder, std::string("cannot read what was read: ") + std::strerror(errno));
        for (std::size_t page = 0; page < bytes / pageBytes; ++page)
            file.Write(std::span<const u8>(chunk).subspan(page * pageBytes, keptBytes));
    }
}

} // namespace qlsim

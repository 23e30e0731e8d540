#include "sim/qlsim/ReadArea.h"

#include "sim/SystemError.h"
#include "sim/qlsim/TemporaryFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/mman.h>
#include <unistd.h>

using sim::FailWithErrno;

namespace qlsim {
namespace {

/// What is written or read at a time.
constexpr std::size_t kChunkBytes = 1 << 20;

/// What the folder cannot do, in an error's text: "FOLDER/: WHAT".
std::string Trouble(const Path& folder, const char* what)
{
    return (folder / "").string() + ": " + what;
}

} // namespace

ReadIntoFile::ReadIntoFile(const Path& folder, int descriptor) : m_folder(folder)
{
    // Made before the calls, so that nothing comes between a call that fails and its errno.
    const std::string trouble = Trouble(folder, "cannot hold what is read");
    m_file = openat(descriptor, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (m_file < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) {
        // A file system without unnamed files: one with a name that nobody else can hold, gone at once, before a
        // signal may end the run.
        std::random_device entropy;
        const TemporaryFiles::Lock lock;
        for (int attempt = 0; attempt < 100 && m_file < 0; ++attempt) {
            char name[32];
            std::snprintf(name, sizeof name, ".read.%08x", static_cast<unsigned>(entropy()));
            m_file = openat(descriptor, name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (m_file >= 0)
                unlinkat(descriptor, name, 0);
            else if (errno != EEXIST)
                break;
        }
    }
    if (m_file < 0)
        FailWithErrno(trouble.c_str());
}

ReadIntoFile::~ReadIntoFile()
{
    m_area = {};
    close(m_file);
}

sim::ImageData ReadIntoFile::Erased(u64 bytes)
{
    m_area = {};
    m_failure.reset();
    const std::string trouble = Trouble(m_folder, "cannot hold what is read, ") + std::to_string(bytes) + " bytes";
    try {
        if (ftruncate(m_file, 0) != 0)
            FailWithErrno(trouble.c_str());
        const std::vector<u8> erased(kChunkBytes, 0xFF);
        for (u64 at = 0; at < bytes;) {
            const ssize_t written = pwrite(m_file, erased.data(), std::min<u64>(kChunkBytes, bytes - at), at);
            if (written < 0)
                FailWithErrno(trouble.c_str());
            // A write that takes nothing, and says nothing, has found no room.
            if (written == 0)
                FailWithErrno(trouble.c_str(), ENOSPC);
            at += written;
        }
        try {
            m_area = sim::ImageData::Map(m_file, /*shared*/ true);
        } catch (const std::system_error& error) {
            FailWithErrno(trouble.c_str(), error.code().value());
        }
    } catch (const std::system_error& error) {
        m_failure = error;
        throw;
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
    const std::string trouble = Trouble(m_folder, "cannot read what was read");
    std::vector<u8> chunk(pagesAtATime * pageBytes);
    for (u64 at = 0; at < m_area.size(); at += chunk.size()) {
        const std::size_t bytes = static_cast<std::size_t>(std::min<u64>(chunk.size(), m_area.size() - at));
        for (std::size_t done = 0; done < bytes;) {
            const ssize_t got = pread(m_file, chunk.data() + done, bytes - done, static_cast<off_t>(at + done));
            if (got < 0)
                FailWithErrno(trouble.c_str());
            // Nobody else has the file, so it cannot end early; if it does, no call says why.
            if (got == 0)
                FailWithErrno(trouble.c_str(), EIO);
            done += got;
        }
        for (std::size_t page = 0; page < bytes / pageBytes; ++page)
            file.Write(std::span<const u8>(chunk).subspan(page * pageBytes, keptBytes));
    }
}

} // namespace qlsim

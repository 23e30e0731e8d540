#include "sim/qlsim/Files.h"

#include "sim/qlsim/TemporaryFiles.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace qlsim {
namespace {

[[noreturn]] void FailWith(const Path& path, int error)
{
    throw FileError(path, std::strerror(error));
}

[[noreturn]] void FailWithErrno(const Path& path)
{
    FailWith(path, errno);
}

struct Close {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, Close>;

File Open(const Path& path, const char* mode)
{
    File file(std::fopen(path.c_str(), mode));
    if (!file)
        FailWithErrno(path);
    return file;
}

/// Fills `bytes` as far as the file goes, and returns that part.
std::span<u8> ReadSome(const File& file, const Path& path, std::span<u8> bytes)
{
    const std::size_t count = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), file.get());
    if (std::ferror(file.get()))
        FailWithErrno(path);
    return bytes.first(count);
}

/// The name that a file will have, with links resolved as far as they exist.
Path PlaceOf(const Path& path)
{
    std::error_code error;
    Path place = fs::weakly_canonical(fs::absolute(path), error);
    if (error)
        throw FileError(path, error.message());
    return place;
}

/// Refuses a name under which no file can be made, before anything else is made there.
void CheckNameFits(const Path& path, const Path& place)
{
    if (!place.has_filename())
        FailWith(path, EISDIR);
    errno = 0;
    const long longest = pathconf(place.parent_path().c_str(), _PC_NAME_MAX);
    if (longest < 0 && errno != 0)
        FailWithErrno(path);
    if ((longest > 0 && place.filename().native().size() > static_cast<u64>(longest)) ||
        place.native().size() >= PATH_MAX)
        FailWith(path, ENAMETOOLONG);
}

/// Opens a file of a name that no other run holds: a process id alone is not one, as a run in a container is always
/// process 1, and a killed run leaves its files behind.
int CreateTemporary(const Path& path, const Path& folder, Path& name)
{
    std::random_device entropy;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(entropy()));
        name = folder / ("qlsim-" + std::string(suffix) + ".tmp");
        // Only a file that this run made may be known to the signal handler, which removes it.
        const int descriptor = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0 && TemporaryFiles::Add(name))
            return descriptor;
        if (descriptor >= 0) {
            close(descriptor);
            unlink(name.c_str());
            throw FileError(path, "too many output files");
        }
        if (errno != EEXIST)
            FailWithErrno(path);
    }
    FailWith(path, EEXIST);
}

} // namespace

u64 CheckReadable(const Path& path, u64 limit)
{
    if (access(path.c_str(), R_OK) != 0)
        FailWithErrno(path);
    if (!fs::is_regular_file(path))
        throw FileError(path, "not a regular file");
    const u64 size = fs::file_size(path);
    if (size > limit)
        throw FileError(path,
                        "too large: " + std::to_string(size) + " bytes, at most " + std::to_string(limit) + " fit");
    return size;
}

std::vector<u8> ReadFile(const Path& path, u64 limit)
{
    std::vector<u8> bytes = sim::LargeBuffer(CheckReadable(path, limit), 0);
    bytes.resize(ReadSome(Open(path, "rb"), path, bytes).size());
    return bytes;
}

FileIdentity::FileIdentity(const Path& path)
{
    struct stat status = {};
    m_exists = stat(path.c_str(), &status) == 0;
    if (m_exists) {
        m_device = status.st_dev;
        m_inode = status.st_ino;
    } else {
        std::error_code error;
        m_place = fs::weakly_canonical(fs::absolute(path), error);
        if (error)
            m_place = fs::absolute(path).lexically_normal();
    }
}

OutputFile::OutputFile(const Path& path) : m_path(PlaceOf(path))
{
    if (fs::exists(m_path) && !fs::is_regular_file(m_path))
        throw FileError(path, "not a regular file");
    CheckNameFits(path, m_path);
    const int descriptor = CreateTemporary(path, m_path.parent_path(), m_temporary);
    m_file = fdopen(descriptor, "wb");
    if (!m_file) {
        const int error = errno;
        close(descriptor);
        Discard();
        FailWith(m_path, error);
    }
}

OutputFile::~OutputFile()
{
    if (m_file)
        std::fclose(m_file);
    Discard();
}

void OutputFile::Discard()
{
    if (m_temporary.empty())
        return;
    unlink(m_temporary.c_str());
    TemporaryFiles::Remove(m_temporary);
    m_temporary.clear();
}

void OutputFile::Write(std::span<const u8> bytes)
{
    if (!bytes.empty() && std::fwrite(bytes.data(), bytes.size(), 1, m_file) != 1)
        FailWithErrno(m_path);
}

void OutputFile::Write(std::string_view text)
{
    Write(std::span(reinterpret_cast<const u8*>(text.data()), text.size()));
}

void OutputFile::Commit()
{
    std::FILE* file = std::exchange(m_file, nullptr);
    if (std::fclose(file) != 0 || std::rename(m_temporary.c_str(), m_path.c_str()) != 0)
        FailWithErrno(m_path);
    TemporaryFiles::Remove(m_temporary);
    m_temporary.clear();
}

void LoadDump(const Path& path, const sim::Geometry& geometry, sim::NandArray& device)
{
    const File file = Open(path, "rb");
    const std::vector<u8> erased(geometry.PageBytes(), 0xFF);
    std::vector<u8> buffer(geometry.PageBytes());
    for (u32 block = 0; block < geometry.blocks; ++block) {
        for (u32 page = 0; page < geometry.pagesPerBlock; ++page) {
            const std::span<u8> bytes = ReadSome(file, path, buffer);
            if (bytes.empty())
                return;
            if (std::memcmp(bytes.data(), erased.data(), bytes.size()) != 0)
                device.SetPage(block, page, bytes);
        }
    }
}

void SaveDump(OutputFile& file, const sim::Geometry& geometry, const sim::NandArray& device)
{
    for (u32 block = 0; block < geometry.blocks; ++block)
        for (u32 page = 0; page < geometry.pagesPerBlock; ++page)
            file.Write(device.Page(block, page));
    file.Commit();
}

} // namespace qlsim

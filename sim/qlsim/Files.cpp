#include "sim/qlsim/Files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qlsim {
namespace {

[[noreturn]] void FailWithErrno(const Path& path)
{
    throw FileError(path, std::strerror(errno));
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

/// Takes its name at Commit, and vanishes without.
class OutputFile {
public:
    explicit OutputFile(const Path& path)
        : m_path(path), m_temporary(path.string() + ".tmp" + std::to_string(getpid())), m_file(Open(m_temporary, "wbx"))
    {}
    ~OutputFile() { std::remove(m_temporary.c_str()); }

    void Write(std::span<const u8> bytes)
    {
        if (!bytes.empty() && std::fwrite(bytes.data(), bytes.size(), 1, m_file.get()) != 1)
            FailWithErrno(m_path);
    }

    void Commit()
    {
        if (std::fclose(m_file.release()) != 0 || std::rename(m_temporary.c_str(), m_path.c_str()) != 0)
            FailWithErrno(m_path);
    }

private:
    Path m_path;
    Path m_temporary;
    File m_file;
};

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

Path CheckWritable(const Path& path)
{
    std::error_code error;
    const Path place = fs::weakly_canonical(fs::absolute(path), error);
    if (error)
        throw FileError(path, error.message());
    if (fs::exists(place) && !fs::is_regular_file(place))
        throw FileError(path, "not a regular file");
    if (access((place.parent_path() / ".").c_str(), W_OK | X_OK) != 0)
        FailWithErrno(place.parent_path());
    return place;
}

std::vector<u8> ReadFile(const Path& path, u64 limit)
{
    std::vector<u8> bytes = sim::LargeBuffer(CheckReadable(path, limit), 0);
    bytes.resize(ReadSome(Open(path, "rb"), path, bytes).size());
    return bytes;
}

sim::ImageData MapFile(const Path& path, u64 limit)
{
    CheckReadable(path, limit);
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        FailWithErrno(path);
    try {
        sim::ImageData image = sim::ImageData::Map(file);
        close(file);
        return image;
    } catch (const std::system_error& error) {
        close(file);
        throw FileError(path, error.code().message());
    }
}

void WriteFile(const Path& path, std::span<const u8> bytes)
{
    OutputFile file(path);
    file.Write(bytes);
    file.Commit();
}

void WriteFile(const Path& path, const std::function<void(const std::function<void(std::span<const u8>)>&)>& produce)
{
    OutputFile file(path);
    produce([&file](std::span<const u8> bytes) { file.Write(bytes); });
    file.Commit();
}

void WriteFile(const Path& path, std::string_view text)
{
    WriteFile(path, std::span(reinterpret_cast<const u8*>(text.data()), text.size()));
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

void SaveDump(const Path& path, const sim::Geometry& geometry, const sim::NandArray& device)
{
    OutputFile file(path);
    for (u32 block = 0; block < geometry.blocks; ++block)
        for (u32 page = 0; page < geometry.pagesPerBlock; ++page)
            file.Write(device.Page(block, page));
    file.Commit();
}

} // namespace qlsim

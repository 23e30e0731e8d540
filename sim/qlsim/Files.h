#pragma once

#include "sim/ImageData.h"
#include "sim/NandArray.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <sys/types.h>

namespace qlsim {

using Path = std::filesystem::path;

/// A file cannot be read or written; the text names it and says why.
struct FileError : std::runtime_error {
    FileError(const Path& path, const std::string& reason) : runtime_error(path.string() + ": " + reason) {}
};

/// The size of a regular file that can be read and has at most `limit` bytes.
u64 CheckReadable(const Path& path, u64 limit);

std::vector<u8> ReadFile(const Path& path, u64 limit);

/// Tells whether two names lead to one file: through links, and for files that exist also through hard links.
class FileIdentity {
public:
    explicit FileIdentity(const Path& path);
    bool operator==(const FileIdentity&) const = default;

private:
    Path m_place;
    bool m_exists = false;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

/// A file that the job writes. It is made at once, under a name of its own in the file's folder, so that a file that
/// cannot be written is known before the job; Commit gives it its name, so that nobody finds half of one. Without
/// Commit it vanishes, also when the run is ended by an interrupt, a hang-up, a broken pipe or a termination signal.
class OutputFile {
public:
    explicit OutputFile(const Path& path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    /// The file's own name, with links resolved.
    const Path& Name() const { return m_path; }
    void Write(std::span<const u8> bytes);
    void Write(std::string_view text);
    void Commit();

private:
    void Discard();

    Path m_path;
    Path m_temporary;
    std::FILE* m_file = nullptr;
};

/// A dump is every page with its spare area, block after block. What a short one leaves out is erased.
void LoadDump(const Path& path, const sim::Geometry& geometry, sim::NandArray& device);
void SaveDump(OutputFile& file, const sim::Geometry& geometry, const sim::NandArray& device);

} // namespace qlsim

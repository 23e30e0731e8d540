#pragma once

#include "sim/ImageData.h"
#include "sim/NandArray.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <utility>

namespace qlsim {

using Path = std::filesystem::path;

/// A file cannot be read or written; the text names it and says why. A call on a file that fails throws the
/// std::system_error of sim::FailWithErrno instead, whose text is alike: "FILE: REASON".
struct FileError : std::runtime_error {
    FileError(const Path& path, const std::string& reason) : runtime_error(path.string() + ": " + reason) {}
};

struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
/// A stream of the C library, closed by its one owner.
using File = std::unique_ptr<std::FILE, CloseFile>;

/// A descriptor of an open file, closed by its one owner.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int descriptor) : m_descriptor(descriptor) {}
    Descriptor(Descriptor&& other) noexcept : m_descriptor(std::exchange(other.m_descriptor, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        std::swap(m_descriptor, other.m_descriptor);
        return *this;
    }
    ~Descriptor()
    {
        if (m_descriptor >= 0)
            close(m_descriptor);
    }

    int Get() const { return m_descriptor; }
    /// Hands the descriptor, and with it the duty to close it, to the caller.
    int Release() { return std::exchange(m_descriptor, -1); }
    explicit operator bool() const { return m_descriptor >= 0; }

private:
    int m_descriptor = -1;
};

/// Opens a file for reading, then asks the open file what it is, so that what is checked is what is read: a name may
/// lead to another file between a check and an open. The open does not wait, so that a FIFO or a device cannot hold
/// the job; the descriptor blocks again once the file is known to be a regular one. Throws where the file cannot be
/// opened, is not a regular file or has more than `limit` bytes; `status` is the open file's.
Descriptor OpenReadable(const Path& path, u64 limit, struct stat& status);

std::vector<u8> ReadFile(const Path& path, u64 limit);

/// Tells whether two names lead to one file: through links, and for files that exist also through hard links.
class FileIdentity {
public:
    explicit FileIdentity(const Path& path);
    /// Of a file that is open.
    explicit FileIdentity(const struct stat& status) : m_exists(true), m_device(status.st_dev), m_inode(status.st_ino)
    {}
    bool operator==(const FileIdentity&) const = default;

private:
    Path m_place;
    bool m_exists = false;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

/// A file that the job writes. It is made at once, under a name of its own in the folder of the file that it replaces,
/// so that a file that cannot be written or replaced is known before the job; Commit gives it its name, so that nobody
/// finds half of one. Without Commit it vanishes, also when the run is ended by any signal short of SIGKILL. A link is
/// written through: what is replaced is the file at the end of its links. The folder is opened once, and the file is
/// made, renamed and synced through that descriptor: a folder that is moved or replaced meanwhile takes the file with
/// it, and cannot send it elsewhere.
class OutputFile {
public:
    /// `path` as the run names it, `label` as the job does. Throws a FileError or a std::system_error where the file
    /// cannot be made or replaced: it names a folder, its folder is missing or cannot be opened, it is not a regular
    /// file, it is a mount point, it may not be written, or it is someone else's in a sticky folder.
    OutputFile(const Path& path, std::string label);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    /// The file's own name, with links resolved.
    const Path& Name() const { return m_path; }
    /// As the job file or the command line names it, for the report.
    const std::string& Label() const { return m_label; }
    /// The folder that it is made in: as the run names it, unless a link leads elsewhere.
    Path Folder() const;
    /// That folder, open for as long as this lives.
    int FolderDescriptor() const { return m_folder.Get(); }

    void Write(std::span<const u8> bytes);
    void Write(std::string_view text);
    /// Puts the bytes on the disk, then the file under its name with the permission bits of the file that it
    /// replaces, then the name on the disk. Once only: the file is closed then, whether it succeeded or not, and a
    /// Write or a Commit after it throws std::logic_error.
    void Commit();

private:
    void Discard();

    Path m_path;
    Path m_given;
    std::string m_label;
    Descriptor m_folder;
    Path m_temporary; ///< in full, as the signal handling knows it
    File m_file;      ///< empty once committed
};

/// A dump is every page with its spare area, block after block. What a short one leaves out is erased. `file` is open
/// for reading, and is read from where it stands.
void LoadDump(const Descriptor& file, const Path& path, const sim::Geometry& geometry, sim::NandArray& device);
/// Writes the dump; the caller commits it.
void SaveDump(OutputFile& file, const sim::Geometry& geometry, const sim::NandArray& device);

} // namespace qlsim

#include "sim/qlsim/Files.h"

#include "sim/SystemError.h"
#include "sim/qlsim/TemporaryFiles.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;
using sim::FailWithErrno;

namespace qlsim {
namespace {

/// As many links as the kernel follows in a name.
constexpr int kMostLinks = 40;

/// Puts a file's bytes, or a folder's names, on the disk. A file system that cannot (EINVAL) has nothing to put there.
bool Synced(int descriptor)
{
    return fsync(descriptor) == 0 || errno == EINVAL;
}

File Open(const Path& path, const char* mode)
{
    File file(std::fopen(path.c_str(), mode));
    if (!file)
        FailWithErrno(path.c_str());
    return file;
}

/// Fills `bytes` as far as the file goes, and returns that part.
std::span<u8> ReadSome(const File& file, const Path& path, std::span<u8> bytes)
{
    const std::size_t count = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), file.get());
    if (std::ferror(file.get()))
        FailWithErrno(path.c_str());
    return bytes.first(count);
}

/// The name that a file will have, with links resolved: its folder's, and its own also where they lead to a file that
/// does not exist yet. The folder must exist.
Path PlaceOf(const Path& path)
{
    Path place = fs::absolute(path), link;
    for (int links = 0;; ++links) {
        std::error_code error;
        // A link's target is taken from the link's folder.
        const Path folder = fs::canonical(place.parent_path(), error);
        if (error)
            throw FileError(path, (links ? "a link to " + link.string() + ": " : "") + error.message());
        if (!fs::is_directory(folder, error))
            FailWithErrno(path.c_str(), ENOTDIR);
        place = folder / place.filename();
        if (!fs::is_symlink(fs::symlink_status(place, error)))
            return place;
        if (links == kMostLinks)
            FailWithErrno(path.c_str(), ELOOP);
        link = fs::read_symlink(place, error);
        if (error)
            throw FileError(path, error.message());
        place = folder / link;
    }
}

/// Whether the user may replace anybody's files, as the owner of a sticky folder may replace those in it.
bool MayReplaceAnyFile()
{
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct capabilities[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, capabilities) != 0)
        return geteuid() == 0;
    return capabilities[CAP_FOWNER / 32].effective & (1u << (CAP_FOWNER % 32));
}

/// What the checks of a file that is to be replaced need to know of it and of its folder.
struct Status {
    mode_t mode;
    uid_t owner;
    dev_t device;
    std::optional<u64> mount; ///< where the kernel tells
    bool mountRoot;
};

/// False where nothing is there.
bool StatusOf(const Path& path, const Path& place, Status& status)
{
    struct statx found = {};
#ifdef STATX_MNT_ID
    const unsigned wanted = STATX_BASIC_STATS | STATX_MNT_ID;
#else
    const unsigned wanted = STATX_BASIC_STATS;
#endif
    if (statx(AT_FDCWD, place.c_str(), AT_SYMLINK_NOFOLLOW, wanted, &found) != 0) {
        if (errno == ENOENT)
            return false;
        if (errno != ENOSYS)
            FailWithErrno(path.c_str());
        // A kernel, or an emulator, without statx.
        struct stat old = {};
        if (lstat(place.c_str(), &old) != 0) {
            if (errno == ENOENT)
                return false;
            FailWithErrno(path.c_str());
        }
        status = {old.st_mode, old.st_uid, old.st_dev, std::nullopt, false};
        return true;
    }
    status = {found.stx_mode, found.stx_uid, makedev(found.stx_dev_major, found.stx_dev_minor), std::nullopt, false};
#ifdef STATX_MNT_ID
    if (found.stx_mask & STATX_MNT_ID)
        status.mount = found.stx_mnt_id;
#endif
#ifdef STATX_ATTR_MOUNT_ROOT
    status.mountRoot = found.stx_attributes_mask & found.stx_attributes & STATX_ATTR_MOUNT_ROOT;
#endif
    return true;
}

/// Refuses a file that the rename at the end would fail to replace, or should not: one that is mounted there, as a
/// bound file is; one in a sticky folder that is someone else's, which the kernel lets only its owner, the folder's
/// or a user who may own any file replace; one that the user may not write.
void CheckReplaceable(const Path& path, const Path& place)
{
    Status file, folder;
    if (!StatusOf(path, place, file))
        return;
    if (!S_ISREG(file.mode))
        throw FileError(path, "not a regular file");
    if (!StatusOf(path, place.parent_path(), folder))
        FailWithErrno(path.c_str(), ENOENT);
    // A device alone can differ from the folder's where it is not a mount, in an overlay of several file systems.
    const bool mounted = file.mount && folder.mount ? *file.mount != *folder.mount : file.device != folder.device;
    if (file.mountRoot || mounted)
        throw FileError(path, "a mount point, which cannot be replaced");
    if ((folder.mode & S_ISVTX) && file.owner != geteuid() && folder.owner != geteuid() && !MayReplaceAnyFile())
        throw FileError(path, "someone else's file in a sticky folder, which cannot be replaced");
    if (faccessat(AT_FDCWD, place.c_str(), W_OK, AT_EACCESS) != 0)
        FailWithErrno(path.c_str());
}

/// Refuses a name under which no file can be made, before anything else is made there.
void CheckNameFits(const Path& path, const Path& place)
{
    if (!place.has_filename())
        FailWithErrno(path.c_str(), EISDIR);
    errno = 0;
    const long longest = pathconf(place.parent_path().c_str(), _PC_NAME_MAX);
    if (longest < 0 && errno != 0)
        FailWithErrno(path.c_str());
    if ((longest > 0 && place.filename().native().size() > static_cast<u64>(longest)) ||
        place.native().size() >= PATH_MAX)
        FailWithErrno(path.c_str(), ENAMETOOLONG);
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
        // Only a file that this run made may be known to the signal handler, which removes it; and none is unknown.
        const TemporaryFiles::Lock lock;
        const int descriptor = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0 && TemporaryFiles::Add(name))
            return descriptor;
        if (descriptor >= 0) {
            close(descriptor);
            unlink(name.c_str());
            throw FileError(path, "too many output files");
        }
        if (errno != EEXIST)
            FailWithErrno(path.c_str());
    }
    FailWithErrno(path.c_str(), EEXIST);
}

} // namespace

u64 CheckReadable(const Path& path, u64 limit)
{
    if (access(path.c_str(), R_OK) != 0)
        FailWithErrno(path.c_str());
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
        return;
    }
    try {
        m_place = PlaceOf(path);
    } catch (const std::runtime_error&) {
        // A name that leads into no folder is compared as it is written.
        m_place = fs::absolute(path).lexically_normal();
    }
}

OutputFile::OutputFile(const Path& path, std::string label)
    : m_path(PlaceOf(path)), m_given(path), m_label(std::move(label))
{
    CheckReplaceable(path, m_path);
    CheckNameFits(path, m_path);
    const int descriptor = CreateTemporary(path, m_path.parent_path(), m_temporary);
    m_file.reset(fdopen(descriptor, "wb"));
    if (!m_file) {
        const int error = errno;
        close(descriptor);
        Discard();
        FailWithErrno(path.c_str(), error);
    }
}

OutputFile::~OutputFile()
{
    Discard();
}

Path OutputFile::Folder() const
{
    const Path named = m_given.has_parent_path() ? m_given.parent_path() : ".";
    std::error_code error;
    return fs::equivalent(named, m_path.parent_path(), error) ? named : m_path.parent_path();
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
    if (!m_file)
        throw std::logic_error(m_given.string() + " is written after its commit");
    if (!bytes.empty() && std::fwrite(bytes.data(), bytes.size(), 1, m_file.get()) != 1)
        FailWithErrno(m_given.c_str());
}

void OutputFile::Write(std::string_view text)
{
    Write(std::span(reinterpret_cast<const u8*>(text.data()), text.size()));
}

void OutputFile::Commit()
{
    if (!m_file)
        throw std::logic_error(m_given.string() + " is committed twice");
    // Closed on the way out, also where something fails: then the temporary file goes with the object.
    File file = std::move(m_file);
    const int descriptor = fileno(file.get());
    struct stat replaced = {};
    const bool replaces = stat(m_path.c_str(), &replaced) == 0;
    if (std::fflush(file.get()) != 0 || (replaces && fchmod(descriptor, replaced.st_mode & 07777) != 0) ||
        !Synced(descriptor) || std::fclose(file.release()) != 0)
        FailWithErrno(m_given.c_str());
    {
        const TemporaryFiles::Lock lock;
        if (std::rename(m_temporary.c_str(), m_path.c_str()) != 0)
            FailWithErrno(m_given.c_str());
        TemporaryFiles::Remove(m_temporary);
    }
    m_temporary.clear();

    // The new name is on the disk once the folder is.
    const int folder = open(m_path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || !Synced(folder)) {
        const int error = errno;
        if (folder >= 0)
            close(folder);
        FailWithErrno(m_given.c_str(), error);
    }
    close(folder);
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
}

} // namespace qlsim

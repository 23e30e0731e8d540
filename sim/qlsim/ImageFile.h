#pragma once

#include "sim/qlsim/Files.h"

#include <sys/stat.h>

namespace qlsim {

/// The job's image, mapped from its file and watched from then on, as an archiver watches what it reads: a job
/// programs the image as it was when it was mapped, or learns that it changed. The file has changed when the open file
/// or the file under its name differs from the one mapped in device, inode, size, modification or change time, or when
/// a part of the mapping was touched that a file which shrank no longer has: from then on the image reads zeros, and
/// the run goes on. One image at a time.
class ImageFile {
public:
    /// Throws FileError, or std::system_error for a call on the file that failed.
    ImageFile(const Path& path, u64 limit);
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;
    ~ImageFile();

    const Path& Name() const { return m_path; }
    /// The open file's, as it was when it was mapped.
    const struct stat& Status() const { return m_identity; }
    /// The bytes, mapped: a page of them takes memory only once it is touched. The mapping lasts, and is watched, as
    /// long as this lives.
    sim::ImageData Data() const { return m_data; }
    /// Once it has changed, it stays changed.
    bool Changed();

private:
    Path m_path;
    int m_file = -1;
    struct stat m_identity = {};
    sim::ImageData m_data;
    bool m_changed = false;
};

} // namespace qlsim

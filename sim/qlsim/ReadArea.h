#pragma once

#include "sim/Programmer.h"
#include "sim/qlsim/Files.h"

#include <optional>
#include <system_error>

namespace qlsim {

/// Reads into a file without a name in a folder, so that a device's contents need not fit into memory: what a window
/// has read leaves memory once it is done. The file is gone with the object. Its errors are std::system_errors that
/// name the folder.
class ReadIntoFile : public sim::ReadArea {
public:
    /// The folder is `descriptor`, open; `folder` names it in messages.
    ReadIntoFile(const Path& folder, int descriptor);
    ReadIntoFile(const ReadIntoFile&) = delete;
    ReadIntoFile& operator=(const ReadIntoFile&) = delete;
    ~ReadIntoFile() override;

    /// Throws where the folder has no room for them, or the process may not have a file of that size.
    sim::ImageData Erased(u64 bytes) override;
    void Release() override;
    /// Why the last read had nowhere to go, if it had not.
    const std::optional<std::system_error>& Failure() const { return m_failure; }

    /// Writes what the last read has read, laid out as the image: with spare areas or without.
    void WriteTo(OutputFile& file, const sim::Geometry& geometry, bool spareInImage) const;

private:
    Path m_folder;
    int m_file = -1;
    sim::ImageData m_area;
    std::optional<std::system_error> m_failure;
};

} // namespace qlsim

#pragma once

#include "sim/Programmer.h"
#include "sim/qlsim/Files.h"

namespace qlsim {

/// Reads into a file without a name in `folder`, so that a device's contents need not fit into memory: what a window
/// has read leaves memory once it is done. The file is gone with the object.
class ReadIntoFile : public sim::ReadArea {
public:
    explicit ReadIntoFile(const Path& folder);
    ReadIntoFile(const ReadIntoFile&) = delete;
    ReadIntoFile& operator=(const ReadIntoFile&) = delete;
    ~ReadIntoFile() override;

    sim::ImageData Erased(u64 bytes) override;
    void Release() override;

    /// Writes what the last read has read, laid out as the image: with spare areas or without.
    void WriteTo(OutputFile& file, const sim::Geometry& geometry, bool spareInImage) const;

private:
    Path m_folder;
    int m_file = -1;
    sim::ImageData m_area;
};

} // namespace qlsim

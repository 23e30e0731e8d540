#pragma once

#include "sim/ImageData.h"
#include "sim/NandArray.h"

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string_view>

namespace qlsim {

using Path = std::filesystem::path;

/// A file cannot be read or written; the text names it and says why.
struct FileError : std::runtime_error {
    FileError(const Path& path, const std::string& reason) : runtime_error(path.string() + ": " + reason) {}
};

/// The size of a regular file that can be read and has at most `limit` bytes.
u64 CheckReadable(const Path& path, u64 limit);
/// Makes sure, without touching anything, that a file can be written there. Returns it with links resolved.
Path CheckWritable(const Path& path);

std::vector<u8> ReadFile(const Path& path, u64 limit);
/// The file's bytes, mapped rather than read: a page of them takes memory only once it is touched.
sim::ImageData MapFile(const Path& path, u64 limit);
/// Files are written under a temporary name and renamed, so that nobody finds half of one.
void WriteFile(const Path& path, std::span<const u8> bytes);
void WriteFile(const Path& path, std::string_view text);
/// The same for bytes that `produce` hands to the writer it is given, piece by piece.
void WriteFile(const Path& path, const std::function<void(const std::function<void(std::span<const u8>)>&)>& produce);

/// A dump is every page with its spare area, block after block. What a short one leaves out is erased.
void LoadDump(const Path& path, const sim::Geometry& geometry, sim::NandArray& device);
void SaveDump(const Path& path, const sim::Geometry& geometry, const sim::NandArray& device);

} // namespace qlsim

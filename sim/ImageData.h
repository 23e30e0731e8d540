#pragma once

#include "platform/Types.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace sim {

/// An image's bytes, in memory or mapped from its file, shared by every copy of the handle. They may be written to, as
/// a window's buffer may be, without the file changing.
class ImageData {
public:
    ImageData() = default;
    /// Made in memory.
    ImageData(std::vector<u8> bytes);
    /// `size` bytes from `bytes` on, which live as long as it holds them.
    ImageData(std::shared_ptr<u8> bytes, std::size_t size) : m_bytes(std::move(bytes)), m_size(size) {}
    /// The bytes that the open file holds now. A page of them takes memory only once it is touched. Written to, they
    /// change the file only if `shared`. Throws std::system_error.
    static ImageData Map(int file, bool shared = false);

    std::span<u8> Bytes() const { return {m_bytes.get(), m_size}; }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    /// Where `offset` lies, holding the bytes as long as it lives.
    std::shared_ptr<u8> At(std::size_t offset) const { return {m_bytes, m_bytes.get() + offset}; }
    /// Of a mapped file, the pages that hold any of these bytes need not stay in memory: they are read from the file
    /// again when they are looked at. Only for bytes that were not written to; nothing for bytes made in memory.
    void LetGo(std::size_t offset, std::size_t bytes) const;

private:
    std::shared_ptr<u8> m_bytes;
    std::size_t m_size = 0;
    bool m_mapped = false;
};

} // namespace sim

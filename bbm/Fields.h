#pragma once

#include "host/Errors.h"

#include <span>
#include <string_view>

using Bytes = std::span<u8>;
using ConstBytes = std::span<const u8>;

constexpr u8 kErased = 0xFF;
constexpr u32 kSectorBytes = 512;

/// `count` bytes at `offset`. Like every access in this file: error 553 unless they lie inside the buffer.
template <typename Byte>
std::span<Byte> Slice(std::span<Byte> buffer, u64 offset, u64 count, Where where = {})
{
    if (offset > buffer.size() || count > buffer.size() - offset)
        Fail(Error::BadSetting, "The scheme's format does not fit this device's pages", where);
    return buffer.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(count));
}

bool IsErased(ConstBytes bytes);

/// Exchanges the two bytes of every 16-bit word; an odd last byte stays.
void SwapPairs(Bytes bytes);

constexpr u32 DivideRoundingUp(u32 dividend, u32 divisor)
{
    return dividend / divisor + (dividend % divisor != 0);
}

/// Writes a format field by field. A number is cut to its field's width.
class PageWriter {
public:
    explicit PageWriter(std::span<u8> page, Where where = {}) : m_page(page), m_where(where) {}

    PageWriter& At(u64 offset);
    PageWriter& Skip(u64 count) { return At(m_position + count); }
    u64 Position() const { return m_position; }

    PageWriter& Le(u64 value, u32 width);
    PageWriter& Be(u64 value, u32 width);
    PageWriter& U8(u64 value) { return Le(value, 1); }
    PageWriter& Le16(u64 value) { return Le(value, 2); }
    PageWriter& Le32(u64 value) { return Le(value, 4); }
    PageWriter& Be16(u64 value) { return Be(value, 2); }
    PageWriter& Be32(u64 value) { return Be(value, 4); }
    /// Without a terminator.
    PageWriter& Text(std::string_view text);
    /// The source may lie in the same page.
    PageWriter& Bytes(ConstBytes bytes);
    PageWriter& Fill(u8 value, u64 count);

    std::span<u8> Sector(u32 index) const { return Slice(m_page, u64{index} * kSectorBytes, kSectorBytes, m_where); }

private:
    std::span<u8> Take(u64 count);

    std::span<u8> m_page;
    u64 m_position = 0;
    Where m_where;
};

/// Reads a format field by field.
class PageReader {
public:
    explicit PageReader(ConstBytes page, Where where = {}) : m_page(page), m_where(where) {}

    PageReader& At(u64 offset);
    PageReader& Skip(u64 count) { return At(m_position + count); }
    u64 Position() const { return m_position; }

    u64 Le(u32 width);
    u64 Be(u32 width);
    u8 U8() { return static_cast<u8>(Le(1)); }
    u16 Le16() { return static_cast<u16>(Le(2)); }
    u32 Le32() { return static_cast<u32>(Le(4)); }
    u16 Be16() { return static_cast<u16>(Be(2)); }
    u32 Be32() { return static_cast<u32>(Be(4)); }
    ConstBytes Bytes(u64 count);
    /// Whether the next bytes spell `text`; they are read either way.
    bool Matches(std::string_view text);

private:
    ConstBytes m_page;
    u64 m_position = 0;
    Where m_where;
};

/// The usual bad-block table: four blocks a byte from the low bits up, 11 for good and 00 for bad.
namespace TwoBitTable {

constexpr u32 kBlocksPerByte = 4;

/// False, and nothing written, when the table has no bits for the block.
bool MarkBad(Bytes table, u32 block);
/// The block's two bits; 3 for a block beyond the table.
u8 Entry(ConstBytes table, u32 block);

} // namespace TwoBitTable

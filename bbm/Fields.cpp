#include "bbm/Fields.h"

#include <algorithm>
#include <cstring>

bool IsErased(ConstBytes bytes)
{
    // Each byte equals the one behind it: this runs on every image page under some schemes.
    return bytes.empty() || (bytes[0] == kErased && std::memcmp(bytes.data(), bytes.data() + 1, bytes.size() - 1) == 0);
}

void SwapPairs(Bytes bytes)
{
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        std::swap(bytes[i], bytes[i + 1]);
}

PageWriter& PageWriter::At(u64 offset)
{
    m_position = offset;
    return *this;
}

std::span<u8> PageWriter::Take(u64 count)
{
    const auto field = Slice(m_page, m_position, count, m_where);
    m_position += count;
    return field;
}

PageWriter& PageWriter::Le(u64 value, u32 width)
{
    for (u8& byte : Take(width)) {
        byte = static_cast<u8>(value);
        value >>= 8;
    }
    return *this;
}

PageWriter& PageWriter::Be(u64 value, u32 width)
{
    Le(value, width);
    std::ranges::reverse(Slice(m_page, m_position - width, width));
    return *this;
}

PageWriter& PageWriter::Text(std::string_view text)
{
    std::ranges::copy(text, Take(text.size()).begin());
    return *this;
}

PageWriter& PageWriter::Bytes(ConstBytes bytes)
{
    if (!bytes.empty())
        std::memmove(Take(bytes.size()).data(), bytes.data(), bytes.size());
    return *this;
}

PageWriter& PageWriter::Fill(u8 value, u64 count)
{
    std::ranges::fill(Take(count), value);
    return *this;
}

PageReader& PageReader::At(u64 offset)
{
    m_position = offset;
    return *this;
}

ConstBytes PageReader::Bytes(u64 count)
{
    const auto field = Slice(m_page, m_position, count, m_where);
    m_position += count;
    return field;
}

u64 PageReader::Le(u32 width)
{
    const ConstBytes field = Bytes(width);
    u64 value = 0;
    for (auto byte = field.rbegin(); byte != field.rend(); ++byte)
        value = value << 8 | *byte;
    return value;
}

u64 PageReader::Be(u32 width)
{
    u64 value = 0;
    for (u8 byte : Bytes(width))
        value = value << 8 | byte;
    return value;
}

bool PageReader::Matches(std::string_view text)
{
    return std::ranges::equal(Bytes(text.size()), text, [](u8 byte, char letter) { return byte == u8(letter); });
}

bool TwoBitTable::MarkBad(Bytes table, u32 block)
{
    if (block / kBlocksPerByte >= table.size())
        return false;
    table[block / kBlocksPerByte] &= static_cast<u8>(~(3 << block % kBlocksPerByte * 2));
    return true;
}

u8 TwoBitTable::Entry(ConstBytes table, u32 block)
{
    if (block / kBlocksPerByte >= table.size())
        return 3;
    return table[block / kBlocksPerByte] >> block % kBlocksPerByte * 2 & 3;
}

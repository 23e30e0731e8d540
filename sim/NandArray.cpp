/*
 * Keeps a device's cells as shared pages that are replaced, not changed in place, so that equal
 * contents cost little memory. Writes to the array go through Store, which turns a page of 0xFF
 * into m_erased; IsErased relies on this and compares handles instead of bytes. Cells and IsBad
 * check addresses, so one of them has to come before code that indexes m_blocks directly. Planted
 * faults alter what Read, Program and Erase do, not what the cells hold already.
 */
#include "sim/NandArray.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace sim {
namespace {

std::vector<u8> CopyOf(const SharedPage& page)
{
    return {page->begin(), page->end()};
}

/// The one page of that size that is filled with `value`.
SharedPage UniformPage(u32 bytes, u8 value)
{
    static std::map<std::pair<u32, u8>, SharedPage> pages;
    SharedPage& page = pages[{bytes, value}];
    if (!page)
        page = MakePage(std::vector<u8>(bytes, value));
    return page;
}

bool Holds(const SharedPage& page, std::span<const u8> bytes)
{
    return page && std::equal(bytes.begin(), bytes.end(), page->begin(), page->end());
}

/// The sockets get a page one after the other, so remembering the last one is enough for all to share it.
SharedPage Share(std::span<const u8> bytes)
{
    static SharedPage last;
    if (!Holds(last, bytes))
        last = MakePage(bytes);
    return last;
}

u32 Crc32(std::span<const u8> bytes)
{
    static constexpr auto kTable = [] {
        std::array<u32, 256> table = {};
        for (u32 byte = 0; byte < table.size(); ++byte) {
            table[byte] = byte;
            // A byte of 0x80 is shifted down to 1 in seven rounds, and the eighth leaves
            // 0xEDB88320 as its entry.
            for (int bit = 0; bit < 8; ++bit)
                table[byte] = table[byte] >> 1 ^ (table[byte] & 1 ? 0xEDB88320 : 0);
        }
        return table;
    }();
    u32 crc = ~0u;
    for (u8 byte : bytes)
        crc = crc >> 8 ^ kTable[(crc ^ byte) & 0xFF];
    return ~crc;
}

void Require(bool inside, const char* what)
{
    if (!inside)
        throw std::out_of_range(what);
}

} // namespace

NandArray::NandArray(const Geometry& geometry)
    : m_geometry(geometry), m_erased(UniformPage(geometry.PageBytes(), 0xFF)),
      m_zeros(UniformPage(geometry.PageBytes(), 0x00)), m_blocks(geometry.blocks)
{}

const SharedPage& NandArray::Cells(u32 block, u32 page) const
{
    Require(block < m_blocks.size() && page < m_geometry.pagesPerBlock, "a page outside the device");
    const Block& cells = m_blocks[block];
    // Pages that the block has stored are kept, but hidden behind the zeros.
    if (cells.bad)
        return m_zeros;
    return cells.pages.empty() ? m_erased : cells.pages[page];
}

// Needs a whole page of bytes, and an address that the caller has already had checked. A block
// gets its list of pages with the first page that is not erased; the other entries start as
// m_erased.
void NandArray::Store(u32 block, u32 page, std::span<const u8> bytes)
{
    std::vector<SharedPage>& pages = m_blocks[block].pages;
    const bool erased = Holds(m_erased, bytes);
    if (erased && pages.empty())
        return;
    pages.resize(m_geometry.pagesPerBlock, m_erased);
    pages[page] = erased ? m_erased : Share(bytes);
}

bool NandArray::IsErased(u32 block) const
{
    // An empty list passes too: nothing has been programmed in such a block.
    return !IsBad(block) &&
           std::ranges::all_of(m_blocks[block].pages, [&](const SharedPage& page) { return page == m_erased; });
}

std::string NandArray::Listing() const
{
    std::string listing;
    for (u32 block = 0; block < m_blocks.size(); ++block) {
        for (u32 page = 0; !IsBad(block) && page < m_blocks[block].pages.size(); ++page) {
            if (IsErased(block, page))
                continue;
            // Two numbers of up to 10 digits, 8 hex digits, three separators and the terminator
            // need 32 bytes.
            char line[40];
            std::snprintf(line, sizeof line, "%u %u %08x\n", block, page, Crc32(Page(block, page)));
            listing += line;
        }
    }
    return listing;
}

void NandArray::SetPage(u32 block, u32 page, std::span<const u8> bytes)
{
    std::vector<u8> cells(Page(block, page).size(), 0xFF);
    Require(bytes.size() <= cells.size(), "more bytes than a page has");
    std::copy(bytes.begin(), bytes.end(), cells.begin());
    Store(block, page, cells);
}

void NandArray::Plant(const Mark& mark)
{
    std::vector<u8> cells = CopyOf(Cells(mark.block, mark.page));
    cells.at(mark.byte) = mark.value;
    Store(mark.block, mark.page, cells);
}

void NandArray::Plant(const Fault& fault)
{
    // Checked here because Read indexes the byte unchecked. The page must exist even for an erase
    // fault, which otherwise ignores it.
    Require(fault.byte < Page(fault.block, fault.page).size(), "a byte outside the page");
    m_blocks[fault.block].faults.push_back(fault);
}

bool NandArray::Has(Fault::Kind kind, u32 block, u32 page) const
{
    return std::ranges::any_of(m_blocks[block].faults, [&](const Fault& fault) {
        return fault.kind == kind && (kind == Fault::Erase || fault.page == page);
    });
}

SharedPage NandArray::Read(u32 block, u32 page) const
{
    const SharedPage& cells = Cells(block, page);
    if (!Has(Fault::Flip, block, page))
        return cells;
    std::vector<u8> bytes = CopyOf(cells);
    // The flips go into a copy, so the cells stay as they are; two equal flips cancel out.
    for (const Fault& fault : m_blocks[block].faults)
        if (fault.kind == Fault::Flip && fault.page == page)
            bytes[fault.byte] ^= fault.mask;
    return MakePage(bytes);
}

bool NandArray::Program(u32 block, u32 page, std::span<const u8> bytes)
{
    if (IsBad(block) || Has(Fault::Program, block, page))
        return false;
    if (IsErased(block, page)) {
        Store(block, page, bytes);
        return true;
    }
    // Programming can only clear bits: a cell byte of 0xF0 that is sent 0x3C becomes 0x30.
    std::vector<u8> cells = CopyOf(Cells(block, page));
    std::ranges::transform(cells, bytes, cells.begin(), [](u8 held, u8 sent) -> u8 { return held & sent; });
    Store(block, page, cells);
    return true;
}

bool NandArray::Erase(u32 block)
{
    if (IsBad(block) || Has(Fault::Erase, block, 0))
        return false;
    // An empty list stands for an erased block. The block's faults remain.
    m_blocks[block].pages = std::vector<SharedPage>();
    return true;
}

std::vector<u8> NandArray::Otp(u32 block, u32 page, std::size_t count) const
{
    return ReadOtp((u64{block} * m_geometry.pagesPerBlock + page) * m_geometry.PageBytes(), count);
}

std::vector<u8> NandArray::ReadOtp(u64 offset, std::size_t count) const
{
    std::vector<u8> bytes(count);
    for (u8& byte : bytes) {
        // A page that was never programmed has no entry; reading it does not create one.
        const auto page = m_otpPages.find(offset / m_erased->size());
        byte = page == m_otpPages.end() ? 0xFF : page->second[offset % m_erased->size()];
        ++offset;
    }
    return bytes;
}

void NandArray::ProgramOtp(u64 offset, std::span<const u8> bytes)
{
    for (u8 byte : bytes) {
        // With pages of 528 bytes, offset 530 is byte 2 of page 1. The page is looked up for each
        // byte, so a run may cross into the next one.
        std::vector<u8>& page = m_otpPages.try_emplace(offset / m_erased->size(), m_erased->size(), 0xFF).first->second;
        page[offset++ % page.size()] &= byte;
    }
}

} // namespace sim

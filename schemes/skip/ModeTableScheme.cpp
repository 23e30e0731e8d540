#include "schemes/skip/ModeTableScheme.h"

namespace {

constexpr u32 kCountOffset = 16;
constexpr u32 kEntryBytes = 2;

} // namespace

void ModeTableScheme::Initialize()
{
    ListPageScheme::Initialize();
    m_offset = Optional(m_spec_func_offset, 0);
}

void ModeTableScheme::BlockNumTranslate(u32 logical, u32* physical)
{
    ListPageScheme::BlockNumTranslate(IsTableBlock(logical) ? 0 : logical + m_offset + 1, physical);
}

void ModeTableScheme::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image)
{
    if (block >= NumBlocksProgGet() || page >= m_pages_per_blk)
        Fail(Error::OutOfRange);
    ListPageScheme::PageDataGet(block, page, mode, data, image);
}

u32 ModeTableScheme::ListCapacity() const
{
    // The list may run on through the spare area.
    return (m_page_bytes - kCountOffset - m_countBytes - kEntryBytes) / kEntryBytes;
}

void ModeTableScheme::WriteListPage(Bytes page, Blocks bad) const
{
    PageWriter table(page);
    table.Text(m_tag).U8(0);
    // The list opens with an entry for block 0, which the count includes.
    table.At(kCountOffset).Le(bad.size() + 1, m_countBytes).Le16(0);
    for (u32 block : bad)
        table.Le16(block);
}

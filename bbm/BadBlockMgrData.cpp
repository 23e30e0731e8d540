// What a scheme moves: blocks, pages and bytes.

#include "bbm/BadBlockMgr.h"

#include <cstdlib>
#include <cstring>

void BadBlockMgr::BlockNumTranslate_Skip(u32 logical, u32* physical, u32 start)
{
    SkipBadBlocks(logical, physical, start);
}

void BadBlockMgr::SkipBadBlocks(u32 logical, u32* physical, u32 start, Where where) const
{
    for (int dut : kDuts) {
        physical[dut] = BadBlocks(dut).Skip(logical, start);
        if (physical[dut] >= m_dev_blocks && IsActive(dut))
            Fail(Error::OutOfRange, nullptr, where);
    }
}

bool BadBlockMgr::IsSelected(u32 block, BlockMap map) const
{
    return block < m_dev_blocks && m_prog_api_p->BlockSelectGet(map, block);
}

void BadBlockMgr::SelectBlocks(u64 first, u64 end, bool selected, BlockMap map) const
{
    for (u64 block = first; block < std::min<u64>(end, m_dev_blocks); ++block)
        m_prog_api_p->BlockSelectSet(map, static_cast<u32>(block), selected);
}

void BadBlockMgr::SelectBlock(u32 block, bool selected, BlockMap map) const
{
    SelectBlocks(block, u64{block} + 1, selected, map);
}

u32 BadBlockMgr::NumWordsProgPerPageGet(u32, u32)
{
    return m_page_size + (m_program_spare ? m_spare_size : 0);
}

u8* BadBlockMgr::ImagePage(u32 block, u32 page, const ImagePageInfo& image)
{
    const u64 offset = ImageOffset(block, page);
    if (offset >= ImageOffset(m_img_blocks) || page > m_pages_per_blk ||
        (block > NumBlocksProgGet() && block > NumBlocksReadGet()))
        Fail(Error::OutOfRange);
    u8* data = image.Find(offset, m_page_sz_bytes);
    if (!data)
        Fail(Error::OutOfRange);
    return data;
}

void BadBlockMgr::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image)
{
    ServeAll(mode, data, ImagePage(block, page, image));
}

void BadBlockMgr::PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& image)
{
    data = ImagePage(block, page, image);
}

u32 BadBlockMgr::FetchImage(u64 offset, Bytes target) const
{
    const u32 wanted = static_cast<u32>(target.size());
    u32 delivered = 0;
    // The host takes 32-bit offsets only.
    if (wanted != 0 && offset <= 0xFFFFFFFF) {
        ImagePageInfo window = ImagePageInfo::Over(target.data(), wanted, offset);
        delivered = std::min(m_prog_api_p->ImageBufGet(static_cast<u32>(offset), &window, wanted), wanted);
    }
    std::ranges::fill(target.subspan(delivered), kErased);
    return delivered;
}

u32 BadBlockMgr::ImageBytes() const
{
    const char* text = m_prog_api_p->InfoStringGet(FlashProgAPI::kInfoImageSize);
    return text ? static_cast<u32>(std::min<u64>(std::strtoull(text, nullptr, 10), 0xFFFFFFFF)) : 0;
}

u32 BadBlockMgr::UserDataSizeCheck(u32 maximum) const
{
    const auto require = [](u32 provided, u32 most, const char* message) {
        if (provided > most)
            Fail(Error::ImageTooLarge, Format("%s (%d bytes provided, %d bytes max)", message, provided, most));
    };
    const u32 size = ImageBytes();
    if (m_dev_user_max == 0) {
        require(size, maximum, "User data image size exceeds maximum available size");
        return size;
    }
    const u32 area = m_die_area_end - m_die_area_start;
    require(size, m_dev_user_max, "Whole user data image size exceeds whole maximum available size on the devic");
    require(m_die_image_end - m_die_image_start, area,
            "User data image size for the Die exceeds maximum available size on the Die");
    require(area, maximum,
            "User data image size exceeds maximum available size on the Die for the requirement of the BadBlockScheme");
    return size;
}

Bytes BadBlockMgr::WorkSpace(u64 bytes, Where where) const
{
    void* space = nullptr;
    if (m_prog_api_p->WorkSpaceGet(&space) < bytes || !space)
        Fail(Error::WorkSpaceTooSmall, "Work Space not large enough, check Database !!!", where);
    return {static_cast<u8*>(space), static_cast<std::size_t>(bytes)};
}

void BadBlockMgr::BBMgr_SwapEndian(u8* source, u32 count, u8* target, u8 width)
{
    if (!source)
        Fail(Error::BadSetting, "wrong parameters 1\n");
    target = target ? target : source;
    count = count ? count : m_page_sz_bytes;
    const u32 bits = width ? width : m_dev_word_size * 8;
    if (bits != 8 && bits != 16 && bits != 32)
        Fail(Error::BadSetting, "wrong parameters 2\n");
    const u32 unit = bits / 8;
    if (count % unit != 0)
        Fail(Error::BadSetting, "wrong parameters A\n");

    std::memmove(target, source, count);
    for (u32 at = 0; unit > 1 && at < count; at += unit)
        std::reverse(target + at, target + at + unit);
}

void BadBlockMgr::BBTable_Flexmemcpy(u8* target, const u8* source, u32 count, u8 width)
{
    count = count ? count : m_page_size + m_spare_size;
    const u32 bits = width ? width : m_dev_word_size * 8;
    if (bits == 16) {
        std::memmove(target, source, std::size_t{count} * 2);
    } else if (bits == 8) {
        for (u32 word = 0; word < count; ++word)
            target[word] = source[2 * word + 1];
    } else {
        Fail(Error::BadSetting, "BBTable_Flexmemcpy Error\n");
    }
}

std::vector<u8> BadBlockMgr::ReadBackPage(const u16* words)
{
    std::vector<u8> page(std::size_t{m_page_words} * 2);
    PageWriter units(page);
    for (u32 word = 0; word < m_page_words; ++word)
        units.Be16(words[word]);
    BBTable_Flexmemcpy(page.data(), page.data(), m_page_words);
    page.resize(m_page_bytes);
    return page;
}

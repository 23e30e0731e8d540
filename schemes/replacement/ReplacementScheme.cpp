#include "schemes/replacement/ReplacementScheme.h"

void ReplacementScheme::TranslateReplaced(u32 block, u32* physical) const
{
    if (block >= m_dev_blocks)
        Fail(Error::BadSetting, "effective block number exceeds device size");
    for (int dut : kDuts) {
        const auto entry = std::ranges::find(m_replacements[dut], block, &Replacement::bad);
        physical[dut] = entry == m_replacements[dut].end() ? block : entry->by;
    }
}

void ReplacementScheme::CheckRange(u32 block, u32 page)
{
    if (block > NumBlocksProgGet() || page > m_pages_per_blk)
        Fail(Error::OutOfRange);
}

void ReplacementScheme::CheckImageFits() const
{
    if (m_img_blocks > m_dev_blocks)
        Fail(Error::BadSetting, "Image blks exceed device blks");
}

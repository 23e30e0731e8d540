#pragma once

#include "schemes/skip/ListPageScheme.h"

/// Fills every page of the first good block with a tagged list of bad blocks, and puts the image behind it. The table
/// is one more logical block, behind the image's last.
///
/// With a "device blocks offset" k above 0 there is no table, and the first k + 1 good blocks stay unused.
class ModeTableScheme : public ListPageScheme {
public:
    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* physical) override;
    u32 NumBlocksProgGet() override { return ImageBlocks() + (HasTable() ? 1 : 0); }
    u32 NumBlocksReadGet() override { return ImageBlocks(); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image) override;

    static constexpr const char* m_spec_func_offset = "device blocks offset";

protected:
    /// The tag has 13 characters; the count field is `countBytes` wide.
    ModeTableScheme(const BB_SCHEME_PARAMS& params, const char* tag, u32 countBytes)
        : ListPageScheme(params), m_tag(tag), m_countBytes(countBytes)
    {}

private:
    bool IsListPage(u32 block, u32) override { return IsTableBlock(block); }
    u32 ListCapacity() const override;
    void WriteListPage(Bytes page, Blocks bad) const override;

    /// One too many for a socket with the most bad blocks allowed. An offset beyond the device wraps around.
    u32 ImageBlocks() const { return std::min(m_img_blocks, m_dev_blocks - m_offset - m_blk_bad_max); }
    bool HasTable() const { return m_offset == 0; }
    bool IsTableBlock(u32 block) const { return HasTable() && block == ImageBlocks(); }

    const char* m_tag;
    u32 m_countBytes;
    u32 m_offset = 0;
};

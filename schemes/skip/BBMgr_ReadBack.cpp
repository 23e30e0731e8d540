#include "bbm/SchemeRecord.h"

namespace {

/// Reads a range of a master device block for block, to the same place in the image or to its start. Nothing is
/// skipped and no socket rejected; a block that is bad in any socket has no data in all of them, unless the user wants
/// bad blocks read.
class BBMgr_ReadBack : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    ~BBMgr_ReadBack() override { dbgprintf("BBMgr_ReadBack: dtor\n"); }

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* physical) override;
    u32 NumBlocksProgGet() override { return m_move ? m_total : std::min(m_dev_blocks, m_img_blocks); }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image) override;
    void PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& image) override;
    int BadBlocksReadNotify() override { return 0; }

private:
    void LogWarning() const;
    void ReadRange();
    void ReadMark();
    void LogSettings() const;

    u32 ChipBlock(u32 logical) const { return m_move ? m_from + logical : logical; }
    bool IsInRange(u32 logical) const { return ChipBlock(logical) >= m_from && ChipBlock(logical) - m_from < m_total; }
    bool IsLeftOutAsBad(int dut, u32 logical) const
    {
        return !m_readBadBlocks && BadBlocks(dut).IsBad(ChipBlock(logical));
    }
    bool HasData(u32 block, bool sayWhyNot) const;

    bool m_readBadBlocks = false;
    bool m_move = false;
    u32 m_from = 0;
    u32 m_total = 0;
};

void BBMgr_ReadBack::Initialize()
{
    LogWarning();
    BadBlockMgr::Initialize();
    m_readBadBlocks = Optional("BBM RB: Read Bad Blocks", 0) != 0;
    m_move = Optional("BBM RB: Move Read Blocks", 0) != 0;
    ReadRange();
    ReadMark();
    LogSettings();
}

void BBMgr_ReadBack::LogWarning() const
{
    Log("BBMgr_ReadBack::Initialize()\n");
    Log("\n!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n");
    Log("This BBM can only be used for 'Load Master' or 'Read Job'\n");
    Log("If you machine get dead while read or verify, Please ask Vorlane Algo Engineer\n");
    Log("wether the algo had handled the NULL return of data_p of PageDataGet() and PageDataGetRead() properly\n");
    Log("\nAnd, it's prefered to close the 'partial download' feature\n");
    Log("!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n\n");
}

/// A start out of range becomes block 0; a total of 0 or out of range, all that is left.
void BBMgr_ReadBack::ReadRange()
{
    const u32 imageBlocks = std::min(m_dev_blocks, m_img_blocks);
    const u32 reach = m_move ? m_dev_blocks : imageBlocks;
    const u32 from = Optional("BBM RB: Read Chip Blocks From", 0);
    m_from = from < reach ? from : 0;

    const u32 most = std::min(reach - m_from, imageBlocks);
    if (const auto total = Optional("BBM RB: Total Read Blocks"))
        m_total = *total != 0 ? std::min(*total, most) : most;
    else
        m_total = m_move ? most : imageBlocks;
}

void BBMgr_ReadBack::ReadMark()
{
    m_SpecialBBMark = {};
    const u32 style = Optional("BBM RB: BB Mark Style", 0);
    if (style == 0)
        return;

    const auto location = Optional("BBM RB: BB Mark Location");
    if (!location)
        Fail(Error::BadSetting, "'BBM RB: BB Mark Location' missed");
    if (*location >= m_spare_size)
        Fail(Error::BadSetting, "'BBM RB: BB Mark Location' has bad value");
    const MarkCode code = style <= MARK_HIGH_OR ? static_cast<MarkCode>(style) : MARK_IGNORE;
    m_SpecialBBMark = SpecialBBMarkDescriptor(m_spare_size, code, {*location});
    Log("BB mark located at #%dth of spare area, style is 0x%X\n", *location, style);
}

void BBMgr_ReadBack::LogSettings() const
{
    Log("\nAccording the default settings and/or the special feature settings, \n");
    Log("This BBM will work as below information: \n");
    if (m_readBadBlocks) {
        Log("As enabled to read the bad block, Please pay attention to the below settings:\n");
        Log("___1st, If it's a OneNand device, please disable the 'Spare Area' and 'Hardware ECC';\n");
        Log("___2nd, Verify may have errors because of the error-bits;\n\n");
    }
    const u32 last = m_from + m_total - 1;
    Log("Only blocks #%dth ~ #%dth of the chip will be read and other location of the image file is meaningless\n",
        m_from, last);
    if (m_move)
        Log("#%dth ~ #%dth blocks of the chip will located from 0th ~ #%dth blocks of the image file.\n", m_from, last,
            m_total - 1);
    else
        Log("#%dth ~ #%dth blocks of the chip will located at the same location of the image file.\n", m_from, last);
    Log("\nPlease Note that this BBM may automatically adjust some parameters if you settings had been over range!\n");
}

void BBMgr_ReadBack::BlockNumTranslate(u32 logical, u32* physical)
{
    for (int dut : kDuts) {
        physical[dut] = ChipBlock(logical);
        if (IsLeftOutAsBad(dut, logical)) {
            physical[dut] = 0;
            dbgprintf("BlockNumTranslate Bad block at dut #%d, block #%d\n", dut, logical);
        }
    }
}

void BBMgr_ReadBack::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image)
{
    u8* imagePage = nullptr;
    PageDataGetRead(block, page, imagePage, image);
    ServeAll(mode, data, imagePage);
}

void BBMgr_ReadBack::PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& image)
{
    data = image.Find(ImageOffset(block, page), m_page_sz_bytes);
    if (!data)
        Fail(Error::OutOfRange);
    if (!HasData(block, /*sayWhyNot*/ page == 0))
        data = nullptr;
}

bool BBMgr_ReadBack::HasData(u32 block, bool sayWhyNot) const
{
    if (!IsInRange(block)) {
        if (sayWhyNot)
            dbgprintf(m_move ? "PageDataGetRead Block #%d over range B\n" : "PageDataGetRead Block #%d over range A\n",
                      block);
        return false;
    }
    for (int dut : kDuts) {
        if (IsLeftOutAsBad(dut, block)) {
            if (sayWhyNot)
                dbgprintf("PageDataGetRead Bad block at dut #%d, block #%d\n", dut, block);
            return false;
        }
    }
    return true;
}

} // namespace

BB_SCHEME(BBMgr_ReadBack, 0x8C, "BBM_ReadBack");

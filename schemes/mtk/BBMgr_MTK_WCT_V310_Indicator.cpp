// The bad-block indicator of a device that holds an IM file, and the re-mark block that announces it.

#include "schemes/mtk/BBMgr_MTK_WCT_V310.h"

namespace {

/// For each query, the byte of page 0 where the 16-bit indicator starts, and the value that it is compared with.
constexpr u32 BI_OFFSET[] = {512, 512};
/// The user's re-mark value stays for as long as the module is loaded.
u16 GOOD_BI[] = {0xFFFF, 0x1234};
constexpr const char* REMARK_PATTERN = "REMARKED BLOCK";

} // namespace

void BBMgr_MTK_WCT_V310::ReadRemarkParameters()
{
    const char* text = OptionalText("MTK: Rmark pattern");
    m_remarkText = std::string_view(text ? text : REMARK_PATTERN).substr(0, m_page_sz_bytes);
    if (text)
        dbgprintf("MTK: Rmark pattern: %s\n", m_remarkText.c_str());
    if (const auto value = Optional("MTK: Rmark pattern BI")) {
        GOOD_BI[kRemarkQuery] = static_cast<u16>(*value);
        dbgprintf("MTK: Rmark pattern BI: 0x%X\n", GOOD_BI[kRemarkQuery]);
    }
}

// The page has no parity.
void BBMgr_MTK_WCT_V310::MakeRemarkPage(Bytes page) const
{
    PageWriter(page).Text(m_remarkText).At(BI_OFFSET[kRemarkQuery]).Le16(GOOD_BI[kRemarkQuery]);
    SwapBuff(page);
}

u32 BBMgr_MTK_WCT_V310::IndicatorWord(int index) const
{
    if (m_dev_word_size != 1 && !Is16Bit())
        Fail(Error::BadSetting, "Unsupported data width");
    return BI_OFFSET[index % kQueries] / m_dev_word_size;
}

int BBMgr_MTK_WCT_V310::BB_MarkQueryPage(int index, int /*block*/, int& page, u16* expected, u16* mask)
{
    constexpr u16 kHighByte = 0xFF00;
    const u32 word = IndicatorWord(index);
    const u16 value = GOOD_BI[index % kQueries];
    page = index / kQueries;
    if (Is16Bit()) {
        expected[word] = value;
        mask[word] = 0;
    } else {
        expected[word] = value & 0xFF;
        expected[word + 1] = value >> 8;
        mask[word] = mask[word + 1] = kHighByte;
    }
    return 1;
}

u16 BBMgr_MTK_WCT_V310::BB_MarkAnalyzePageResult(int index, int block, u16* result)
{
    if (static_cast<u32>(block) >= m_dev_blocks)
        Fail(Error::BadSetting, "Parament Error");
    const u32 word = IndicatorWord(index);
    // On an 8-bit bus an indicator differs only when both of its bytes do.
    const u16 differing = Is16Bit() ? result[word] : result[word] & result[word + 1];
    m_markMaps[index % kQueries][block] = static_cast<u8>(differing);
    return differing;
}

int BBMgr_MTK_WCT_V310::BB_InitialHandleBBMark()
{
    m_indicatorsRead = false;
    return BadBlockMgr::BB_InitialHandleBBMark();
}

int BBMgr_MTK_WCT_V310::BB_GetBadBlockInfo(u8* badBlockInfo)
{
    for (int dut : kDuts) {
        if (m_prog_api_p->DutStateGet(static_cast<u16>(SocketOf(dut))) != DutState::On)
            dbgprintf("Socket %d is not active !\n", SocketOf(dut));
        else if (!AcceptRemarkBlock(dut))
            return 0;
    }
    std::ranges::copy(m_markMaps[kErasedQuery], badBlockInfo);
    m_indicatorsRead = true;
    return 1;
}

// Only a device whose topmost good block is re-marked has indicators that can be trusted: a new one has not.
bool BBMgr_MTK_WCT_V310::AcceptRemarkBlock(int dut)
{
    for (u32 block = m_dev_blocks; block-- > 0;) {
        u8& bad = m_markMaps[kErasedQuery][block];
        if (!(bad & DutBit(dut)))
            return false;
        if (!(m_markMaps[kRemarkQuery][block] & DutBit(dut))) {
            bad &= static_cast<u8>(~DutBit(dut));
            return true;
        }
    }
    Log("BBMgr_MTK_WCT_V310::BB_GetBadBlockInfo BI != 0xFFFF && BI != 0x1234 on socket %d\n", SocketOf(dut));
    return false;
}

// What the page loops ask before a page goes to the bus: who gets it, whether it is free, whether it is safe.

#include "stdnand/StdNand.h"

namespace {

/// CheckDutlife's answer for "no socket has to be parked".
constexpr u8 kEveryDut = 0xFF;

/// Whether a spare area carries the mark of the descriptor; if so, how many codes it took to find out. Codes for words
/// beyond the data are passed over, as the scan of the devices stops at the end of the spare area; the second byte of
/// a whole word beyond it counts as erased.
std::optional<u32> FindSpecialMark(ConstBytes spare, u32 wordBytes, const u16* descriptor)
{
    const auto erasedAt = [spare](std::size_t at) { return at >= spare.size() || spare[at] == kErased; };
    bool anyOr = false;
    u32 walked = 0;
    for (; descriptor[walked] != MARK_END; ++walked) {
        const u16 code = descriptor[walked];
        const std::size_t at = std::size_t{walked} * wordBytes;
        if (!ExaminesField(code) || at >= spare.size())
            continue;
        // A whole word is two bytes here, on an 8-bit bus too.
        const u16 ignored = IgnoredBits(code);
        const bool erased = ignored == 0 ? erasedAt(at) && erasedAt(at + 1)
                                         : erasedAt(ignored == kIgnoreHighByte ? at + wordBytes - 1 : at);
        if (JoinsByAnd(code) && erased)
            return std::nullopt;
        if (!JoinsByAnd(code) && !erased)
            return walked;
        anyOr |= !JoinsByAnd(code);
    }
    return anyOr ? std::nullopt : std::optional(walked);
}

} // namespace

StdNand::PageData StdNand::FetchPage(ImagePageInfo& image, u32 block, u32 page)
{
    PageData fetched;
    fetched.words = m_bb_mgr_p->NumWordsProgPerPageGet(block, page);
    m_bb_mgr_p->PageDataGet(block, page, fetched.mode, fetched.data.data(), image);
    fetched.duts = CheckDutlife(fetched.mode, fetched.data.data()) & kAllDuts;
    return fetched;
}

StdNand::PageData StdNand::FetchPageToProgram(ImagePageInfo& image, u32 block, u32 page)
{
    if (SkipPageAsFree(block, page))
        return {};
    const PageData fetched = FetchPage(image, block, page);
    if (fetched.duts != 0 && m_bCheckBBMarkInData && IsMarkPage(block, page))
        CheckImageBadBlkmark(fetched.words, fetched.data.data(), fetched.mode, block, page,
                             MarkDescriptor(fetched.words));
    return fetched;
}

u8 StdNand::CheckDutlife(DATA_MODE_E mode, const u8* const* data)
{
    if (mode != DATA_MODE_SET)
        return mode == DATA_MODE_GANG && data[0] ? kEveryDut : 0;

    u8 served = 0;
    for (int dut : kDuts)
        served |= data[dut] ? DutBit(dut) : 0;
    const u8 active = ActiveDUTMaskGet();
    return served != 0 && (active & served) == active ? kEveryDut : active & served;
}

bool StdNand::IsMarkPage(u32 block, u32 page)
{
    for (int n = 0; n < GetBBMarkPages(block); ++n) {
        if (static_cast<u32>(GetRealBBMarkPage(block, n)) == page)
            return true;
    }
    return false;
}

void StdNand::CheckImageBadBlkmark(u32 words, const u8* const* data, DATA_MODE_E mode, u32 block, u32 page,
                                   const u16* descriptor)
{
    if (m_bSkipImageMarkCheck || words <= m_MainSize)
        return;
    for (int dut = 0; dut < (mode == DATA_MODE_GANG ? 1 : MAX_SOCKET_NUM); ++dut) {
        if (!data[dut])
            continue;
        const ConstBytes spare(data[dut] + m_MainSize * WordBytes(), (words - m_MainSize) * WordBytes());
        if (!descriptor) {
            CheckStandardMark(spare, block, page);
        } else if (const auto walked = FindSpecialMark(spare, WordBytes(), descriptor)) {
            const std::string text =
                mode == DATA_MODE_GANG
                    ? Format("Datafile has invalid bad block mark: blk=%d, page=%d BBmark != NULL i =  %d\n", block,
                             page, *walked)
                    : Format("Datafile has invalid bad block mark: blk=%d, page=%d skt=%d BBmark != NULL i =  %d\n",
                             block, page, dut, *walked);
            Post(text);
            Fail(Error::BadSetting, text);
        }
    }
}

void StdNand::CheckStandardMark(ConstBytes spare, u32 block, u32 page)
{
    const auto byteAt = [spare](u32 at) { return at < spare.size() ? spare[at] : kErased; };
    u32 adjustedOffset = 0;
    bool erased = false;
    if (!Is16Bit()) {
        erased = byteAt(m_BadBlkmarkOffset) == kErased;
    } else if (m_bUse8BitBadBlockMarking) {
        adjustedOffset = 2 * m_BadBlkmarkOffset + m_host->OptionFlagGet(FlashProgAPI::kOptionByteOrder);
        erased = byteAt(adjustedOffset) == kErased;
    } else {
        // Here alone the offset counts bytes. The re-scan at power-down looks at the word of that number.
        erased = (byteAt(m_BadBlkmarkOffset) << 8 | byteAt(m_BadBlkmarkOffset + 1) | m_BBMarkCompMask) == kErasedWord;
    }
    if (erased)
        return;

    Post(Format("Datafile has invalid bad block mark: blk=%d, page=%d\n", block, page));
    const std::string text =
        Format("m_DataWidth = %d, m_bUse8BitBadBlockMarking = %d, adjustedBBMarkOffset = %d, m_BadBlkmarkOffset = %d\n",
               m_DataWidth, m_bUse8BitBadBlockMarking, adjustedOffset, m_BadBlkmarkOffset);
    Post(text);
    Fail(Error::BadSetting, text);
}

/// Works out the block's entries in the free-page tables anew: the image may have changed since the last time.
int StdNand::CheckBlockFreePages(ImagePageInfo& image, u32 block)
{
    if (!SkipsFreePagesOf(block))
        return 1;
    u16& freeSpace = m_pBlockLastFreeSpaceBgnPage[block];
    freeSpace = kNoFreeSpace;
    for (u32 page = 0; page < m_PagesPerBlock; ++page) {
        const PageData fetched = FetchPage(image, block, page);
        CheckPageFree(fetched.mode == DATA_MODE_GANG ? fetched.data[0] : nullptr, block, page,
                      static_cast<u16>(fetched.words));
        freeSpace = IsPageFree(block, page) ? std::min(freeSpace, static_cast<u16>(page)) : kNoFreeSpace;
    }
    return 1;
}

/// Records whether the page is free; one without data of its own is not.
bool StdNand::CheckPageFree(const u8* data, u32 block, u32 page, u16 words)
{
    const u32 index = block * m_PagesPerBlock + page;
    const u8 bit = 1 << index % 8;
    u8& bits = m_pPageFreeStatus[index / 8];
    bits = data && IsErased({data, words * WordBytes()}) ? bits | bit : bits & ~bit;
    return true;
}

bool StdNand::IsPageFree(u32 block, u32 page) const
{
    const u32 index = block * m_PagesPerBlock + page;
    return m_pPageFreeStatus[index / 8] >> index % 8 & 1;
}

bool StdNand::SkipsFreePagesOf(u32 block) const
{
    return (m_bSkipFreePages || m_bSkipLastFreeSpace) && block < m_pBlockLastFreeSpaceBgnPage.size();
}

bool StdNand::SkipPageAsFree(u32 block, u32 page) const
{
    if (!SkipsFreePagesOf(block))
        return false;
    return m_bSkipFreePages ? IsPageFree(block, page) : page >= m_pBlockLastFreeSpaceBgnPage[block];
}

#include "schemes/partition/BBMgr_QualcommMPF.h"

#include <new>
#include <string>
#include <utility>

/// With "bad block detection" on, a block is bad when a run of main-area bytes is not erased in one of its mark pages.
class BBMgr_QMP_spBBM : public BBMgr_QualcommMPF {
public:
    explicit BBMgr_QMP_spBBM(const BB_SCHEME_PARAMS& params) : BBMgr_QualcommMPF(params)
    {
        dbgprintf("BBMgr_QMP_spBBM construct\n");
    }
    void Initialize() override;
    int BB_QueryStyle() override { return BBMARK_PAGECHECK; }
    int BB_InitialHandleBBMark() override;
    int BB_MarkGetNumPages(int) override { return m_BBMPages; }
    int BB_MarkQueryPage(int index, int block, int& page, u16* expected, u16* mask) override;
    u16 BB_MarkAnalyzePageResult(int index, int block, u16* result) override;
    int BB_GetBadBlockInfo(u8* badBlockInfo) override;
    /// Outside a program job, first names each socket's blocks that its own scan found marked.
    int BadBlocksReadNotify() override;
    ~BBMgr_QMP_spBBM() override { dbgprintf("BBMgr_QMP_spBBM Destruct()\n"); }

private:
    static constexpr u32 kDefaultMarkPages = 2;

    /// A value above `most` counts as absent.
    u16 Bounded(const char* name, u32 most, u32 absent) const;
    /// The mark's entries in an array with one for each word of the page.
    std::span<u16> MarkWords(u16* page) const;
    void NameMarkedBlocks() const;

    std::unique_ptr<u8[]> m_BBTable; ///< for each block, the DUTs that showed a mark
    u16 m_BBMPage = 0;
    u16 m_BBMPages = 0;
    u16 m_BBMMainPos = 0; ///< in bus words
    u16 m_BBMMainBytes = 0;
    bool m_scannedMainArea = false; ///< the power-up scan was this scheme's
};

namespace {

/// This scheme's errors have no message: their text stands in the place of the file name.
[[noreturn]] void FailAs(const char* text, int line = __builtin_LINE())
{
    Fail(Error::BadSetting, nullptr, {text, line});
}

} // namespace

void BBMgr_QMP_spBBM::Initialize()
{
    dbgprintf("BBMgr_QMP_spBBM Initialize()\n");
    BBMgr_QualcommMPF::Initialize();
    m_BBTable.reset(new (std::nothrow) u8[m_dev_blocks]());
    if (!m_BBTable)
        FailAs("Not Enough Available Memory., NULL == m_BBTable\n");

    m_BBMPage = Bounded("BBM location Page within Block", m_pages_per_blk - 1, 0);
    const u32 pagesLeft = m_pages_per_blk - m_BBMPage;
    m_BBMPages = Bounded("BBM location Pages", pagesLeft, std::min(kDefaultMarkPages, pagesLeft));
    m_BBMMainPos = Bounded("BBM location in Main Area", m_mainarea_size - 1, 0);
    const u32 bytesLeft = (m_mainarea_size - m_BBMMainPos) * m_dev_word_size;
    m_BBMMainBytes = Bounded("BBM bytes in Main Area", bytesLeft, m_dev_word_size);

    Log("If use the BBM specified BBM detection, then:\n");
    Log("BB location in Main Area: #%d(byte or word, depends on device, 0 based), takes #%d bytes\n", m_BBMMainPos,
        m_BBMMainBytes);
    Log("In page #%d to #%d, (0 based) of each block\n", m_BBMPage, m_BBMPage + m_BBMPages - 1);
    Log("----------------------------------------------\n");
}

u16 BBMgr_QMP_spBBM::Bounded(const char* name, u32 most, u32 absent) const
{
    const u32 value = Optional(name, absent);
    return static_cast<u16>(value <= most ? value : absent);
}

std::span<u16> BBMgr_QMP_spBBM::MarkWords(u16* page) const
{
    if (m_dev_word_size != 1 && m_dev_word_size != 2)
        FailAs("DEVICE WIDTH not supported!\n");
    return {page + m_BBMMainPos, DivideRoundingUp(m_BBMMainBytes, m_dev_word_size)};
}

int BBMgr_QMP_spBBM::BB_InitialHandleBBMark()
{
    std::fill_n(m_BBTable.get(), m_dev_blocks, 0);
    return 1;
}

int BBMgr_QMP_spBBM::BB_MarkQueryPage(int index, int, int& page, u16* expected, u16* mask)
{
    constexpr u16 kAllBits = 0xFFFF;
    page = m_BBMPage + index;
    std::fill_n(expected, m_page_words, kAllBits);
    std::fill_n(mask, m_page_words, kAllBits);

    const std::span<u16> mark = MarkWords(mask);
    std::ranges::fill(mark, IgnoredBits(Is16Bit() ? MARK_WORD_AND : MARK_LOW_AND));
    if (m_BBMMainBytes % 2 != 0)
        mark.back() = IgnoredBits(MARK_LOW_AND);
    return 1;
}

u16 BBMgr_QMP_spBBM::BB_MarkAnalyzePageResult(int, int block, u16* result)
{
    u8 marked = 0;
    for (u16 mismatching : MarkWords(result))
        marked |= mismatching & kAllDuts;
    if (static_cast<u32>(block) < m_dev_blocks)
        m_BBTable[block] |= marked;
    return marked;
}

int BBMgr_QMP_spBBM::BB_GetBadBlockInfo(u8* badBlockInfo)
{
    std::copy_n(m_BBTable.get(), m_dev_blocks, badBlockInfo);
    m_scannedMainArea = true;
    return 1;
}

int BBMgr_QMP_spBBM::BadBlocksReadNotify()
{
    if (std::exchange(m_scannedMainArea, false) && m_prog_api_p->JobTypeGet() != FlashProgAPI::kProgramJob)
        NameMarkedBlocks();
    return BBMgr_QualcommMPF::BadBlocksReadNotify();
}

void BBMgr_QMP_spBBM::NameMarkedBlocks() const
{
    // A device written under this scheme holds image data where the mark is looked for, and a read places the image
    // around every block that shows it: its copy then holds other blocks' data. Nothing tells such data from a mark.
    bool named = false;
    for (int dut : kDuts) {
        if (!IsActive(dut) || BadBlocks(dut).empty())
            continue;
        std::string text = Format("Skt%d blocks with the main-area mark (written data shows it too):", SocketOf(dut));
        for (u32 block : BadBlocks(dut))
            text += Format(" %u,", block);
        MgrLogMsg(text.c_str(), static_cast<int>(text.size() + 1));
        named = true;
    }
    if (named)
        Log("A read of a written device needs \"bad block detection\" 0\n");
}

BB_SCHEME(BBMgr_QMP_spBBM, 0xDB, "QMP with Special BB Mark");

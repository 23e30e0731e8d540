// Finding the bad blocks: by their marks, by pages that the scheme judges, or in the scheme's own table.

#include "stdnand/StdNand.h"

namespace {

// Fills a table with one byte for each block, in which a set bit names a DUT where that block is
// bad. BadBlockMemUpdate resets the devices and lets Scan choose the way: the scheme judges its
// own table or the pages it asks for, or ScanMarks reads the marks directly, which is also the
// fallback. All three ways check the device IDs as they go. The compare mask is state held in the
// driver, so BadBlockMemUpdate puts the default one back after the scan.
constexpr u32 kScanSettleSpin = 5000;

/// From this value of "bad block detection" on, the marks are read when the scheme finds nothing.
constexpr u32 kDetectionFallsBack = 2;

} // namespace

int StdNand::BadBlockMemUpdate(u8* table)
{
    m_host->BadBlockScanNotify(false);
    platform::Spin(kScanSettleSpin);
    if (ResetDevice() != 0)
        return 1;
    SetChipECC(0);
    m_bb_mgr_p->BB_InitialHandleBBMark();

    const ScanEnd end = Scan(table);
    // Abandoned means that the host has already stopped a reset inside ReadMark, so no further
    // reset is tried.
    if (end == ScanEnd::Abandoned)
        return 1;
    // After a failed scan the closing reset is skipped, because || stops at its first true
    // operand.
    const bool failed = end == ScanEnd::Failed || ResetDevice() != 0;
    m_nand_api_p->CompareMaskSet(m_DefaultMarkMask);
    m_host->BadBlockScanNotify(true);
    return failed;
}

StdNand::ScanEnd StdNand::Scan(u8* table)
{
    if (m_BBDetection == 0 || m_BBMarkStyle == BadBlockMgr::BBMARK_DEFAULT)
        return ScanMarks(table);

    ChipEnable(PIN_LOW);
    if (m_BBMarkStyle == BadBlockMgr::BBMARK_TABLE)
        ReadSchemeTables();
    else
        CheckSchemePages();

    // Neither walk returns a result. One that stopped early shows only here, by the sockets that
    // are left, or in the scheme's answer below.
    if (ActiveDUTMaskGet() == 0) {
        dbgprintf("No active sockets left!\n");
        return ScanEnd::Failed;
    }
    if (m_bb_mgr_p->BB_GetBadBlockInfo(table)) {
        dbgprintf("m_bb_mgr_p->BB_GetBadBlockInfo(BadBlockInfo_p) return TRUE\n");
        return ScanEnd::Done;
    }
    // Detection 0 went to the marks at the top, so only 1 ends here with an error. From 2 on, the
    // devices are reset and the marks are read instead.
    if (m_BBDetection < kDetectionFallsBack) {
        Post("BB mark style As error met\n");
        MisCompare(OP_BAD_BLOCK_DETECTION, ActiveDUTMaskGet(), 0, 0);
        return ScanEnd::Failed;
    }
    Post("Use BBMARK_DEFAULT BB mark style As error met\n");
    return ResetDevice() != 0 ? ScanEnd::Failed : ScanMarks(table);
}

/// A socket that has lost contact would read as all good. False: the host says stop.
bool StdNand::ScanIdCheck(u32 block, bool afterBadBlock)
{
    if (m_bNoSafetyIDCheck || (afterBadBlock && Has(DeviceFlag::RepeatIdAndStatus)))
        return true;
    StartIdRead();
    const IdMismatch wrong = CompareIds();
    if (wrong.duts == 0)
        return true;
    Post(Format("StdNand::BadBlockMemUpdate(): ID read failed at blk=%d on socket(s): ", block) +
         SocketList(wrong.duts));
    // A wrong ID need not end the scan: it is reported, and the scan goes on if the host allows it
    // or if parked sockets still have work.
    return MisCompare(OP_ID_CHECK, wrong.duts, 0, wrong.expected);
}

bool StdNand::OpenScanPage(u32 block, const Placement& at, int page)
{
    // The scheme names the block and page, so they are checked before any address is sent. With
    // 1024 blocks of 64 pages the limit is 65536: block 1023, page 63 gives 65535 and is opened,
    // page 64 gives 65536 and is refused. The product is taken in 64 bits so that it cannot wrap.
    const bool inDevice = page >= 0 && u64{block} * m_PagesPerBlock + page < u64{m_DevBlocks} * m_PagesPerBlock;
    if (inDevice && OpenPage(block, at.dieBlocks.data(), page, ReadStyle::Plain) == 0)
        return true;
    dbgprintf("StdNand::BadBlockMemUpdate(): cannot read blk %d, page %d\n", block, page);
    return false;
}

void StdNand::ReadSchemeTables()
{
    // The sockets may deliver different data, so each DUT has its own buffer. The buffers own the
    // memory, and `pages` only points into them for the scheme.
    PerDut<HostArray<u16>> buffers;
    PerDut<u16*> pages;
    for (int dut : kDuts) {
        buffers[dut] = HostArray<u16>(*m_host, m_PageSize, kErasedWord, "No enough memory allocated\n");
        pages[dut] = buffers[dut].data();
    }

    const s64 devicePages = s64{m_DevBlocks} * m_PagesPerBlock;
    // The page count is asked again before each page, so the loop follows a scheme that changes it
    // after analysing one.
    for (int index = 0; index < m_bb_mgr_p->BB_TableGetNumPages() && index < devicePages; ++index) {
        int block = 0, page = 0;
        m_bb_mgr_p->BB_TableQueryPage(index, block, page);
        const Placement at = Locate(block);
        SwitchToDie(at.dies[0], nullptr);
        if (!ScanIdCheck(block, false))
            return;
        SwitchToDie(at.dies[0], nullptr);
        if (!OpenScanPage(block, at, page))
            return;

        for (u32 word = 0; word < m_PageSize; ++word) {
            m_nand_api_p->SetDataPins(kErasedWord, true);
            // The compare is made for its read cycle and its result is dropped. ReadBack then
            // fetches what each DUT delivered in that cycle, so it must come before the next
            // compare.
            m_nand_api_p->DataCompare();
            for (int dut : kDuts)
                buffers[dut][word] = m_nand_api_p->ReadBack(dut);
        }
        if (m_bb_mgr_p->BB_TableAnalyzeResult(index, pages.data()) == 0)
            return;
    }
}

void StdNand::CheckSchemePages()
{
    // The three arrays serve the whole scan and are not refilled between pages, so the scheme
    // finds in them what it left there for the page before.
    const HostArray<u16> expected(*m_host, m_PageSize, kErasedWord, "NO enough memory for pcompdata\n");
    const HostArray<u16> ignored(*m_host, m_PageSize, 0xFFFF, "NO enough memory for pcompmask\n");
    const HostArray<u16> result(*m_host, m_PageSize, 0, "NO enough memory for pcompresult\n");

    // The low byte tells the next ID check that a bad block came before; the high byte ends the
    // scan if it names an active DUT. With DUTs 0 to 3 active, 0x0002 lets the scan go on, while
    // 0x0200 gives 0x02 after the shift and stops it.
    u16 verdict = 0;
    for (u32 die = 0; die < m_parms->Dies(); ++die) {
        SwitchToDie(die, nullptr);
        for (u32 block = m_DieInfo_p[die].firstBlock; block <= m_DieInfo_p[die].lastBlock; ++block) {
            if (!m_bNoSafetyIDCheck && Has(DeviceFlag::PulseCeBeforeScanId))
                PulseChipEnable();
            if (!ScanIdCheck(block, (verdict & 0xFF) != 0))
                return;
            verdict = CheckSchemePagesOf(block, expected.data(), ignored.data(), result.data());
            if (verdict >> 8 & ActiveDUTMaskGet())
                return;
        }
    }
}

/// The scheme's answers for the block's pages, ORed.
u16 StdNand::CheckSchemePagesOf(u32 block, u16* expected, u16* ignored, u16* result)
{
    const Placement at = Locate(block);
    u16 verdict = 0;
    for (int index = 0; index < m_bb_mgr_p->BB_MarkGetNumPages(block) && u32(index) < m_PagesPerBlock; ++index) {
        int page = 0;
        m_bb_mgr_p->BB_MarkQueryPage(index, block, page, expected, ignored);
        // A page that cannot be opened ends this block only, and the answers collected so far
        // still count.
        if (!OpenScanPage(block, at, page))
            break;
        for (u32 word = 0; word < m_PageSize; ++word) {
            m_nand_api_p->CompareMaskSet(ignored[word]);
            m_nand_api_p->CompareValueSet(expected[word]);
            m_nand_api_p->SetDataPins(kErasedWord, true);
            result[word] = m_nand_api_p->DataCompare();
        }
        verdict |= m_bb_mgr_p->BB_MarkAnalyzePageResult(index, block, result);
        if (verdict >> 8 & ActiveDUTMaskGet())
            break;
    }
    return verdict;
}

StdNand::ScanEnd StdNand::ScanMarks(u8* table)
{
    ChipEnable(PIN_LOW);
    u8 bad = 0;
    for (u32 die = 0; die < m_parms->Dies(); ++die) {
        SwitchToDie(die, nullptr);
        for (u32 block = m_DieInfo_p[die].firstBlock; block <= m_DieInfo_p[die].lastBlock; ++block) {
            // `bad` still holds the result of the block before, which the ID check needs, so it is
            // cleared only afterwards.
            if (!ScanIdCheck(block, bad != 0))
                return ScanEnd::Failed;
            const Placement at = Locate(block);
            bad = 0;
            // ReadMark only adds bits, so one marked page is enough to make the block bad. Marks
            // in DUT 0 on one page and in DUT 2 on another give the entry 0x05.
            for (int n = 0; n < GetBBMarkPages(block); ++n) {
                const ScanEnd end = ReadMark(block, at.dieBlocks.data(), GetRealBBMarkPage(block, n), bad);
                if (end != ScanEnd::Done)
                    return end;
            }
            if (m_bFill00InitialBB && bad != 0)
                ZeroMarkPages(block, at.dieBlocks.data(), bad);
            table[block] = bad;
        }
        SetDutsState(kAllDuts);
    }
    return ScanEnd::Done;
}

/// A scheme's descriptor starts at the first spare word.
u32 StdNand::MarkColumnInSpare()
{
    return m_bb_mgr_p->HasSpecialBBmark() ? 0 : m_BadBlkmarkOffset;
}

/// Adds the DUTs in which the page is marked to `badDuts`.
StdNand::ScanEnd StdNand::ReadMark(u32 block, const u32* dieBlocks, u32 page, u8& badDuts)
{
    if (Has(DeviceFlag::ResetBeforeMarkRead) && SendReset() != 0)
        return ScanEnd::Abandoned;

    const bool largePage = Has(DeviceFlag::LargePageRead);
    const u8 read = largePage ? kCmdRead : kCmdReadSpare;
    // A large-page read counts columns from the start of the page, the spare read from the start
    // of the spare area. With 2048 main words and a mark offset of 5, the column is 2053 for the
    // first and 5 for the second.
    const u32 column = MarkColumnInSpare() + (largePage ? m_MainSize : 0);
    CommandWithAddress(read, dieBlocks, page, column);
    if (largePage)
        Command(kCmdReadConfirm);
    if (BusyWait(m_read_timeout, OP_READ, DeviceAddrCompute(dieBlocks[0], page) + column, true) != 0) {
        ResetDevice();
        return ScanEnd::Failed;
    }
    platform::Spin(kShortSpin);
    // A device polled with the status command goes on delivering status until it gets a read
    // command again. No address follows, so the opened page stays selected.
    Command(read);
    if (Has(DeviceFlag::RepeatReadConfirm))
        Command(kCmdReadConfirm);

    const u8 marked = CompareMark() & kAllDuts;
    // SpecialBBmarkCompare restores only the mask that CompareMark had set, so the default mask
    // has to be put back here.
    m_nand_api_p->CompareMaskSet(m_DefaultMarkMask);
    for (int dut : kDuts) {
        const u16 word = marked & DutBit(dut) ? m_nand_api_p->ReadBack(dut) & ~m_DefaultMarkMask : 0;
        if (word != 0)
            dbgprintf("StdNand::BadBlockMemUpdate(): read 0x%X on blk %d, page %d on DUT%d\n", word, block, page,
                      dut + 1);
    }
    // The compare alone decides. A mark that reads as 0 is not logged above, but its DUT is added
    // all the same.
    badDuts |= marked;
    return ScanEnd::Done;
}

// Compares the mark with the erased value and returns the DUTs that differ. Set bits of the mask
// are ignored, so with 8-bit marking on a 16-bit device only half of the word counts, and the
// host's byte-order option picks which.
u16 StdNand::CompareMark()
{
    u16 ignored = m_BBMarkCompMask;
    if (Is16Bit() && m_bUse8BitBadBlockMarking)
        ignored = m_host->OptionFlagGet(FlashProgAPI::kOptionByteOrder) ? kIgnoreHighByte : kIgnoreLowByte;
    m_nand_api_p->CompareMaskSet(ignored);
    m_nand_api_p->CompareValueSet(kErasedWord);
    m_nand_api_p->SetDataPins(kErasedWord, true);

    const u16* descriptor = MarkDescriptor(m_MainSize);
    return descriptor ? SpecialBBmarkCompare(descriptor) : m_nand_api_p->DataCompare();
}

// The scheme's own descriptor goes first. Without one, a 16-bit device with 256 main words gets
// the built-in descriptor, and one with 1024 gets NULL.
const u16* StdNand::MarkDescriptor(u32 words)
{
    if (m_bb_mgr_p->HasSpecialBBmark())
        return m_bb_mgr_p->GetSpecialBBmark();
    return Is16Bit() && words < kSmallPageLimit ? default_BBmark_16bitsmallpage.data() : nullptr;
}

/// Reads on through the spare area, a word for each code, and returns the DUTs that the descriptor calls marked.
u16 StdNand::SpecialBBmarkCompare(const u16* descriptor)
{
    const u16 maskBefore = m_nand_api_p->CompareMaskGet();
    const bool markIsValue = IsSet("Bad Block Flag Type");
    if (markIsValue) {
        const auto flag = Parameter("Special BB flag");
        if (!flag)
            Fail(Error::Configuration, "Cannot find Special BB mark");
        m_nand_api_p->CompareValueSet(static_cast<u16>(*flag));
    }

    // Stays empty until the first examined word, so that an AND starts from all DUTs and an OR
    // from none. If two words give 0x03 and 0x01, AND ends with 0x01 and OR with 0x03.
    std::optional<u16> marked;
    const u32 wordsLeft = m_SpareSize - MarkColumnInSpare();
    for (u32 word = 0; word < wordsLeft && descriptor[word] != MARK_END; ++word) {
        const u16 code = descriptor[word];
        if (!ExaminesField(code)) {
            // A word that is not examined still takes a read cycle, or the next code would be
            // applied to the wrong column.
            m_nand_api_p->DataCompare();
            continue;
        }
        m_nand_api_p->CompareMaskSet(Is16Bit() ? IgnoredBits(code) : kIgnoreHighByte);
        const u16 differing = m_nand_api_p->DataCompare();
        // When the mark is a value, a DUT that matches it is the marked one, so the result is
        // inverted. With DUTs 0 to 3 active and 0x0D differing, 0x02 is left. Without the active
        // mask, sockets that are off could appear marked.
        const u16 field = markIsValue ? ~differing & HostActiveDuts() : differing;
        marked = JoinsByAnd(code) ? marked.value_or(kAllDuts) & field : marked.value_or(0) | field;
        if (JoinsByAnd(code) && marked == 0)
            break;
    }
    m_nand_api_p->CompareMaskSet(maskBefore);
    m_nand_api_p->CompareValueSet(kErasedWord);
    return marked.value_or(0);
}

int StdNand::GetBBMarkPages(int)
{
    const int named =
        Has(DeviceFlag::MarkInFirstPage) + Has(DeviceFlag::MarkInSecondLastPage) + Has(DeviceFlag::MarkInLastPage);
    return named != 0 ? named : 2;
}

// The pages come out in ascending order. With 64 pages and all three flags, n = 0, 1, 2 gives 0,
// 62, 63. With no flag, GetBBMarkPages says 2 and n itself is the page: 0 and 1.
int StdNand::GetRealBBMarkPage(int block, int n)
{
    if (Has(DeviceFlag::MarkInFirstPage) && n == 0)
        return 0;
    if (Has(DeviceFlag::MarkInLastPage) && n == GetBBMarkPages(block) - 1)
        return static_cast<int>(m_PagesPerBlock - 1);
    return Has(DeviceFlag::MarkInSecondLastPage) ? static_cast<int>(m_PagesPerBlock - 2) : n;
}

void StdNand::AddNewBadBlocksToTable(u8* table)
{
    for (int dut : kDuts) {
        if (!(ActiveDUTMaskGet() & DutBit(dut)))
            continue;
        for (u32 block : NewBadBlocks(dut)) {
            Assert(block < m_DevBlocks, "nBlockNum<m_DevBlocks");
            // Bits are only added, so a block listed twice or already bad does no harm.
            table[block] |= DutBit(dut);
        }
    }
}

bool StdNand::IsBlockBad(u32 dut, u32 block) const
{
    Assert(block < m_DevBlocks, "nBlockNum<m_DevBlocks");
    // The shift binds tighter than the &. For an entry of 0x05, DUT 2 gives 1 and DUT 1 gives 0.
    return m_PrimaryBadBlockInfo_p[block] >> dut & 1;
}

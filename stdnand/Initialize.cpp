// The host's first call: the controller, the scheme and the user's parameters.

#include "stdnand/StdNand.h"

namespace {

constexpr u32 kMostErrorBits = 16;
constexpr u32 kMostExtraIds = 10;

[[noreturn]] void FailUnexpectedSetting(const char* name)
{
    Fail(Error::BadSetting, Format("Unexpected setting for %s", name));
}

/// The code that joins the verdict as `code` does, but looks at the bits that `ignored` leaves.
u16 WithIgnoredBits(u16 code, u16 ignored)
{
    for (u16 other = MARK_WORD_AND; ExaminesField(code) && ExaminesField(other); ++other) {
        if (JoinsByAnd(other) == JoinsByAnd(code) && IgnoredBits(other) == ignored)
            return other;
    }
    return code;
}

} // namespace

void StdNand::Initialize()
{
    dbgprintf("*******StdNand was built at %s*******************\n", __DATE__ " " __TIME__);
    m_bInitialized = false;
    if (!m_PrimaryBadBlockInfo_p)
        m_PrimaryBadBlockInfo_p = HostBuffer(*m_host, m_DevBlocks, 0, "No enough memory m_PrimaryBadBlockInfo_p");
    if (!m_SecondaryBadBlockInfo_p)
        m_SecondaryBadBlockInfo_p = HostBuffer(*m_host, m_DevBlocks, 0, "No enough memory m_SecondaryBadBlockInfo_p");
    QLAlgorithm::Initialize();

    if (!m_nand_api_p)
        m_nand_api_p.reset(NANDHardwareAPI::CreateObj());
    if (m_nand_api_p->Initialize(m_host, m_bLegacyAdapter) != 0)
        Fail(Error::Configuration, "NandAPI initialize failed");
    ReadMarkParameters();
    m_uSdelayBusyPoll = 50 * ((1u << m_parms->BusyPollDelayExponent()) - 1);
    dbgprintf("m_uSdelayBusyPoll = #%d(uS)\n", m_uSdelayBusyPoll);
    SetUpController();

    CreateScheme();
    m_host->InfoStringGet(19); // the answer is not needed
    ReadCheckParameters();
    if (Has(DeviceFlag::OwnReadyBit)) {
        m_ReadyBit = static_cast<u16>(1 << m_parms->ReadyBitNumber());
        dbgprintf("Ready Bit status is 0x%X\n", m_ReadyBit);
    }
    ReadVerifyParameters();
    m_BlankPage_p = {};
    m_BlankPage_p = HostBuffer(*m_host, m_PageBytes, kErased);
    ReadFreePageParameters();
    ReadDetectionParameter();
    SetUpDies();
    if (const int blocks = m_bb_mgr_p->GetNumBlocksPreProg(); blocks > 0) {
        m_PreProgFlags_p = HostBuffer(*m_host, u64(blocks) + 5, 0);
        dbgprintf("#%d blocks needs to be pre-programmed!\n", blocks);
    }

    Post("While an addressed error report, The address is formatted as:\n");
    Post("BITS[31~12] == block index, BITS[11 ~ 0] == page index with in the block\n");
    m_bNoSafetyIDCheck = IsSet("forcely close safety ID check");
    if (m_bNoSafetyIDCheck)
        Post("safety ID check(what is designed to make sure the chip is properly working while detect BB) had been "
             "forcely closed, NOT recommend!\n");
    m_bHardwareECC = Parameter("Hardware ECC") == 1u;
    DecideOnStreaming();
    ReadExtraIds();
    m_bInitialized = true;
}

void StdNand::RequireInitialized() const
{
    if (!m_bInitialized)
        Fail(Error::BadSetting, "Initialization failed");
}

void StdNand::InitAPIParams(NAND_API_PARMS* parms) const
{
    const AddressCycles cycles = CyclesOfStyle(m_AleStyle);
    if (cycles.row == 0)
        Fail(Error::Configuration, "m_AleStyle invalid");
    *parms = {.PageSize = m_PageSize,
              .NumAddrBytes = cycles.column + cycles.row,
              .DataWidth = m_DataWidth,
              .WaitStates = m_WaitStates,
              .TwoByteReadCmd = Has(DeviceFlag::LargePageRead),
              .uSdelayBusyPoll = m_uSdelayBusyPoll};
}

void StdNand::SetUpController()
{
    if (m_nand_api_p->SpeedUpInstalled()) {
        NAND_API_PARMS parms;
        InitAPIParams(&parms);
        m_nand_api_p->SetFPGADefaults();
        m_nand_api_p->SM_InitNandParameters(&parms);
    }
    m_nand_api_p->InitPins(m_pinCE, m_pinWE, m_pinRE, m_pinALE, m_pinCLE);
}

void StdNand::ReadMarkParameters()
{
    auto& descriptor = default_BBmark_16bitsmallpage;
    const bool usesDescriptor = Is16Bit() && m_MainSize < kSmallPageLimit;

    if (const auto most = Parameter("BB: max allowed"); most && *most < m_DevBlocks)
        m_BlkBadMax = *most;

    if (const auto position = Parameter("BB: mark position"); position && *position < m_SpareSize) {
        m_BadBlkmarkOffset = *position;
        if (usesDescriptor) {
            if (*position >= descriptor.size() - 1)
                FailUnexpectedSetting("BB: mark position");
            descriptor.fill(MARK_IGNORE);
            descriptor[*position] = MARK_WORD_OR;
            descriptor.back() = MARK_END;
        }
    }

    m_BBMarkCompMask = m_DefaultMarkMask;
    const auto mask = Parameter("BB: mark mask");
    if (mask && *mask != 0xFFFF && m_DataWidth > 8 && !m_bUse8BitBadBlockMarking) {
        m_BBMarkCompMask = static_cast<u16>(*mask);
        if (usesDescriptor) {
            for (u16& code : descriptor)
                code = WithIgnoredBits(code, m_BBMarkCompMask);
        }
    }
    dbgprintf("m_BlkBadMax = #%d, m_BadBlkmarkOffset = #%d, m_BBMarkCompMask = 0x%X\n", m_BlkBadMax, m_BadBlkmarkOffset,
              m_BBMarkCompMask);
}

void StdNand::CreateScheme()
{
    BadBlockMgr::GetAllBBSchemes();
    if (!m_bb_mgr_p) {
        const BadBlockMgr::BB_SCHEME_PARAMS params = {.deviceBlocks = m_DevBlocks,
                                                      .imageBlocks = m_ImgBlocks,
                                                      .pagesPerBlock = m_PagesPerBlock,
                                                      .maxBadBlocks = m_BlkBadMax,
                                                      .mainWords = m_MainSize,
                                                      .spareWords = m_SpareSize,
                                                      .host = m_host,
                                                      .busBits = m_parms->busBits,
                                                      .dieAreaStart = static_cast<u32>(m_DieAreaStart),
                                                      .dieImageStart = static_cast<u32>(m_DieImageStart),
                                                      .dieAreaEnd = static_cast<u32>(m_DieAreaEnd),
                                                      .dieImageEnd = static_cast<u32>(m_DieImageEnd),
                                                      .deviceUserMax = static_cast<u32>(m_DevUserMax)};
        m_bb_mgr_p.reset(BadBlockMgr::Construct(&params, m_SchemeParamName));
        if (m_bb_mgr_p) {
            if (const u32 offset = m_bb_mgr_p->GetBadBlockMarkOffset())
                m_BadBlkmarkOffset = offset & 0xFF;
            m_bb_mgr_p->Initialize();
            m_bb_mgr_p->NewImageDataNotify();
            m_bSchemeReady = true;
        }
    }
    if (!m_bSchemeReady)
        Fail(Error::BadSetting, "Initialization failed");
    if (MarkColumnInSpare() >= m_SpareSize)
        Fail(Error::BadSetting, "The bad block mark lies outside the spare area");
}

void StdNand::ReadCheckParameters()
{
    m_bCheckBBMarkInData = Parameter("Check BB Marker In DataFile").value_or(1) != 0;

    if (const auto bits = Parameter("Error bits allowed in one page")) {
        m_ErrBitsAllowed = m_ErrBitsAllowedCfg = *bits;
        Post(Format("Error bits allowed in one page=%d", *bits));
    }
    if (m_ErrBitsAllowedCfg > kMostErrorBits)
        Fail(Error::BadSetting, "Error bits allowed in one page exceeds maximum of 16");

    m_bForceOtpBlankCheck = IsSet("Force OTP Blank Check");
    if (m_bForceOtpBlankCheck)
        dbgprintf("Force OTP Blank Check Enabled \n");

    m_BBHandlingType = Parameter(BadBlockMgr::m_spec_func_BB_type).value_or(1);
    if (m_BBHandlingType == 0)
        dbgprintf("Erase Bad Blocks will be allowed in EraseFullDevice as None BBM selected.\n");

    m_bFill00InitialBB = IsSet("Fill00 to Initial BB");
    if (m_bFill00InitialBB) {
        if (m_host->JobTypeGet() != FlashProgAPI::kProgramJob)
            Fail(Error::BadSetting, "\"Fill00 to Initial BB\" can only be used in Program Job");
        dbgprintf("For intial bad blocks, Fill main area of the pages which exist BB mark to 0x00\n");
    }
}

void StdNand::ReadVerifyParameters()
{
    const auto readOneOf = [this](const char* name, std::initializer_list<u32> accepted) {
        const auto value = Parameter(name);
        if (!value)
            return *accepted.begin();
        Post(Format("%s=%d", name, *value));
        if (std::ranges::count(accepted, *value) == 0)
            FailUnexpectedSetting(name);
        return *value;
    };
    m_bVerifyAfterProg = readOneOf("Verify After Programming", {0, 1});
    m_VerifyStep = 100 / readOneOf("Verify Level", {100, 50, 25, 10});
}

void StdNand::ReadFreePageParameters()
{
    m_bSkipFreePages = IsSet("Skip Free Pages");
    m_bSkipLastFreeSpace = IsSet("Skip Last Free Space");
    if (m_bSkipFreePages)
        dbgprintf("Within a block, Free Pages which is filled with all 0xFF will skip programming\n");
    if (m_bSkipLastFreeSpace)
        dbgprintf("Within a block, The last Free spaces which all pages are filled with all 0xFF will skip "
                  "programming\n");
    if (!m_bSkipFreePages && !m_bSkipLastFreeSpace)
        return;

    // A scheme may add logical blocks behind the image.
    const u64 blocks = std::max(m_ImgBlocks, m_DevBlocks);
    if (!m_pPageFreeStatus)
        m_pPageFreeStatus =
            HostBuffer(*m_host, (blocks * m_PagesPerBlock + 7) / 8, 0, "No enough space for m_pPageFreeStatus");
    if (!m_pBlockLastFreeSpaceBgnPage)
        m_pBlockLastFreeSpaceBgnPage =
            HostArray<u16>(*m_host, blocks, kNoFreeSpace, "No enough space for m_pBlockLastFreeSpaceBgnPage");
}

void StdNand::ReadDetectionParameter()
{
    m_BBDetection = Parameter("bad block detection").value_or(0);
    if (m_BBDetection == 0)
        return;
    m_BBMarkStyle = m_bb_mgr_p->BB_QueryStyle();
    Post("WARNNING! Use BBM specified BB mark style, this should normally only be for RE-PROGRAMMING!\n");
    Post("Please NOT put on programmed chips and blank chips together!\n");
    switch (m_BBMarkStyle) {
    case BadBlockMgr::BBMARK_DEFAULT:
        return Post("BBM Use BBMARK_DEFAULT BB mark style\n");
    case BadBlockMgr::BBMARK_PAGECHECK:
        return Post("BBM Use BBMARK_PAGECHECK BB mark style\n");
    case BadBlockMgr::BBMARK_TABLE:
        return Post("BBM Use BBMARK_TABLE BB mark style\n");
    default:
        Fail(Error::BadSetting, "Error: Unknown BB MARK STYLE");
    }
}

void StdNand::SetUpDies()
{
    if (!m_DieInfo_p) {
        if (m_parms->Dies() > 1)
            Fail(Error::BadSetting, "Error: No die info while die numbers > 1");
        m_OnlyDie = {m_parms->deviceId, m_pinCE, 0, m_DevBlocks - 1, {}};
        m_DieInfo_p = &m_OnlyDie;
    }
    for (const NandDieInfo& die : std::span(m_DieInfo_p, m_parms->Dies()))
        Assert(die.lastBlock < m_DevBlocks, "die.lastBlock<m_DevBlocks");

    dbgprintf("bad block detection is #%d\n", m_BBDetection);
    dbgprintf("StdNand::Initialize DieNumber = #%d\n", m_parms->Dies());
    if (Has(DeviceFlag::SubtractStartBlock))
        dbgprintf("SUBTRACT_STARTBLK for die block translate = true\n");
    if (Has(DeviceFlag::NoPageEngine))
        dbgprintf("Force KXII to use std mode\n");
    if (m_PageBytes % 4 != 0)
        dbgprintf("Warnning, pagesize = #%dB not 4bytes aligned!\n", m_PageBytes);
    if (m_bb_mgr_p->BBMDisturbBlankCheck())
        dbgprintf("BBMDisturbBlankCheck return true, Please note it might not work properly while multi-die "
                  "supportted!\n");
}

void StdNand::DecideOnStreaming()
{
    const auto disableIf = [this](bool reason, const char* line) {
        if (reason)
            Post(line);
        bDisable_SS |= reason;
    };
    const auto usesChipEcc = [this] {
        const u32 blocks = std::min(m_bb_mgr_p->NumBlocksProgGet(), std::max(m_ImgBlocks, m_DevBlocks));
        for (u32 block = 0; block < blocks; ++block) {
            if (m_host->BlockSelectGet(BlockMap::Program, static_cast<u32>(block + m_BlockOffset)) &&
                QueryExpOnChipECCState(block) != 0)
                return true;
        }
        return false;
    };
    disableIf(m_bSkipFreePages || m_bSkipLastFreeSpace, "Disable SS as Skip Free Pages enabled.\n");
    disableIf(usesChipEcc(), "Disable SS as On-Chip ECC enabled.\n");
    disableIf(m_parms->Dies() > 1, "Disable SS as Multi-Dies not supported yet\n");
    disableIf(IsSet("Disable Swift-Stream"), "Disable SS as special feature disabled it\n");
    if (!bDisable_SS) {
        Post("WARNNING: Swift-Stream can't fully support checking BB mark within data file\n");
        Post("Swift-Stream can be disabled via speical feature [Disable Swift-Stream]\n");
    }
}

void StdNand::ReadExtraIds()
{
    m_ExtraID.clear();
    const u32 count = Parameter("extra ID: check extra IDs").value_or(0);
    if (count == 0 || count > kMostExtraIds)
        return;
    std::string line = Format("check #%d extra IDs: ", count);
    for (u32 number = 1; number <= count; ++number) {
        const std::string name = Format("extra ID: %dth ID value", number);
        m_ExtraID.push_back(static_cast<u16>(Parameter(name.c_str()).value_or(0xFFFF)));
        line += Format("_0x%X", m_ExtraID.back());
    }
    Post(line);
}

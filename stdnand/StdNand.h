#pragma once

#include "bbm/BadBlockMgr.h"
#include "include/FlashAlg64.h"
#include "nandapi/NANDHardwareAPI.h"
#include "stdnand/NandCommands.h"
#include "stdnand/ScopeExit.h"
#include "stdnand/StdNandTables.h"

#include <tuple>
#include <utility>
#include <vector>

/// The generic NAND algorithm: up to four devices at once, through the controller driver and one bad-block scheme.
///
/// A socket that fails is reported to the host, which switches it off and says whether to go on. So an operation that
/// passes has passed in the sockets that are left, and one that fails was stopped by the host. Of the primitives, those
/// that return an int return nonzero for such a stop.
///
/// `block` is a logical block. `dieBlocks` holds, for each DUT, the block as its die is addressed.
class StdNand : public FlashAlg64, public InPrivateHeap {
public:
    /// Obsolete: has no pins, and so serves legacy adapters only.
    StdNand(DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sectors, const StdNandParams* params,
            bool use8BitMarking);
    StdNand(DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sectors, const StdNandParamsPins* params,
            u32 dieAreaStart, u32 dieImageStart, u32 dieAreaEnd, u32 dieImageEnd, u32 devUserMax, bool use8BitMarking);
    StdNand(DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sectors, const StdNandParamsPins* params,
            const NAND_OTP_Info* otp, u32 dieAreaStart, u32 dieImageStart, u32 dieAreaEnd, u32 dieImageEnd,
            u32 devUserMax, bool use8BitMarking);
    StdNand(DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sectors, const StdNandParamsPins* params,
            const NAND_OTP_Info* otp, const NandDieInfo* dies, u32 dieAreaStart, u32 dieImageStart, u32 dieAreaEnd,
            u32 dieImageEnd, u32 devUserMax, bool use8BitMarking);
    /// For a device described with 64-bit sizes.
    StdNand(DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORGROUPS* groups, const StdNandParamsPins* params,
            const NAND_OTP_Info* otp, const NandDieInfo* dies, const DEVPARMS_64* parms64, ALGO_TYPE_E type,
            u64 dieAreaStart, u64 dieImageStart, u64 dieAreaEnd, u64 dieImageEnd, u64 devUserMax, bool use8BitMarking);
    ~StdNand() override;

    /// Makes the object in the private heap, from any constructor's arguments. AlgorithmDestruct destroys it.
    template <typename... Arguments>
    static StdNand* CreateObj(Arguments... arguments)
    {
        return new StdNand(arguments...);
    }

    // What the host calls

    using FlashAlg64::EraseBlock;
    using FlashAlg64::Program;
    using FlashAlg64::Read;
    using FlashAlg64::Verify;

    u32 AlgoTypeGet() override { return m_typeWord & ~kInPrivateHeap; }
    bool IsSupported(ALG_SUPPORT_QUERY_E query, void** detail) override;
    void Initialize() override;
    void PowerUp() override;
    void PowerDown() override;
    bool IDCheck() override;
    Result BlankCheck() override;
    Result Erase() override;
    Result Program(ImagePageInfo& image) override;
    Result Verify(ImagePageInfo& image) override;
    Result Read(ImagePageInfo& image) override;
    /// These devices have no sector protection: all three pass.
    Result Protect() override;
    Result VerifySecProt() override;
    Result ReadSecProt() override;

protected:
    // What the algorithm of another device may override. The order is fixed.

    virtual void SetUpPrePowerUp();
    virtual void SetUpPostPowerUp();
    /// Polls the status of the last page of a pass, and reports failures at address 0.
    virtual Result ProgStatusCheck();
    /// Collects the status of the page programmed before, if one is still open, and reports failures at `page`.
    virtual Result GetProgResult(u32 block, const u32* dieBlocks, u32 page);
    virtual Result EraseBlock(u32 block, const u32* dieBlocks, const u32* physical);
    /// Leaves the status of its last page open.
    virtual Result ProgramBlock_Std(ImagePageInfo& image, u32 block, const u32* dieBlocks);
    virtual Result ProgramBlock_SM(ImagePageInfo& image, u32 block, const u32* dieBlocks);
    virtual Result VerifyBlock_Std(ImagePageInfo& image, u32 block, const u32* dieBlocks);
    virtual Result VerifyBlock_SM(ImagePageInfo& image, u32 block, const u32* dieBlocks);
    /// Programs and verifies the blocks that the scheme wants first, and takes them out of the host's selection.
    virtual Result PreProgVeriBlocks();
    virtual void PreProgVeriBlocksFlagRestore();
    virtual Result BlankCheckOTP();
    virtual Result ProgramOTP(ImagePageInfo& image);
    virtual Result VerifyOTP(ImagePageInfo& image);
    virtual Result ReadOTP(ImagePageInfo& image);
    /// Asks the scheme for the physical blocks and finds their dies. Without `physical` the block is taken as it is;
    /// for a block that the scheme does not have, `physical` is taken as it is. `dieNumbers` may be NULL.
    virtual int BlockNumTranslate(u32 logical, u32* physical, u32* dieBlocks, u32* dieNumbers);
    /// The one way in which a failure reaches the host. True: go on.
    virtual bool MisCompare(DEV_OP_E op, u8 dutMask, u32 address, u16 data);
    virtual bool CheckDieExist(u32 die, const u32* dutDies);
    /// Selects the die, and parks the sockets whose entry of `dutDies` (NULL: none) names another. False: none is left.
    virtual bool SwitchToDie(u32 die, const u32* dutDies);
    /// How many pages of a block carry its mark, and the n-th of them.
    virtual int GetBBMarkPages(int block);
    virtual int GetRealBBMarkPage(int block, int n);

    /// Where a block is in each socket.
    struct Placement {
        PerDut<u32> physical = {}, dieBlocks = {}, dies = {};
    };

    /// Logical blocks from `first` up to, but not including, `end`.
    struct BlockRange {
        u32 first, end;
    };

    /// What the scheme has for one page.
    struct PageData {
        u32 words = 0;
        DATA_MODE_E mode = DATA_MODE_GANG;
        PerDut<u8*> data = {};
        u8 duts = 0; ///< the DUTs that get the page
    };

    /// Parks the sockets outside a mask while it lives.
    class OnlySockets {
    public:
        OnlySockets(StdNand& nand, u8 duts);
        OnlySockets(const OnlySockets&) = delete;
        ~OnlySockets();

    private:
        StdNand& m_nand;
        u8 m_parkedBefore;
    };

    // Construction and initialisation

    void CtorInit();
    void InitAPIParams(NAND_API_PARMS* parms) const;
    void SetUpController();
    void ReadMarkParameters();
    void CreateScheme();
    void ReadCheckParameters();
    void ReadVerifyParameters();
    void ReadFreePageParameters();
    void ReadDetectionParameter();
    void SetUpDies();
    void DecideOnStreaming();
    void ReadExtraIds();
    void RequireInitialized() const;

    std::optional<u32> Parameter(const char* name) const { return ReadParameter(*m_host, name); }
    bool IsSet(const char* name) const { return Parameter(name).value_or(0) != 0; }
    void Post(const std::string& line) const { m_host->EvtLogPost(line.c_str()); }
    bool Has(DeviceFlag flag) const { return m_parms->Has(flag); }
    bool Is16Bit() const { return m_DataWidth == 16; }
    u32 WordBytes() const { return m_DataWidth / 8; }
    u64 BlockBytes() const { return u64{m_PageBytes} * m_PagesPerBlock; }
    u16 WordAt(const u8* page, u32 word) const
    {
        return Is16Bit() ? page[2 * word] << 8 | page[2 * word + 1] : page[word];
    }
    bool UsesPageEngine() const;
    bool CanStream() const;
    bool IsStreamed(const ImagePageInfo& image);
    void SetChipECC(u8 state) { m_ChipECCState = state; }
    u8 QueryExpOnChipECCState(int block);

    // Commands

    /// The failing address: the block above twelve bits of page.
    static constexpr u32 DeviceAddrCompute(u32 block, u32 page) { return block << 12 | page; }
    void ChipEnable(PIN_LEVEL_E level) { m_nand_api_p->PinSet(m_pinCE, level); }
    void PulseChipEnable();
    void Command(u8 command) { m_nand_api_p->CommandWrite(command); }
    /// A command and its address cycles; without a column, the row alone.
    void CommandWithAddress(u8 command, const u32* dieBlocks, u32 page, std::optional<u32> column);
    /// Waits for the devices, then sends a command with its address. `waitAfter` waits again and repeats the command.
    int BlkAddSet(u8 command, bool waitAfter, u32 block, const u32* dieBlocks, u32 page, u32 polls, bool rowOnly);
    int BlkAddSet(u8 command, bool waitAfter, u32 logicalBlock, u32 page, u32 polls, bool rowOnly);
    /// Leaves the devices ready to deliver the page. A plain read never repeats the confirm command.
    enum class ReadStyle { Plain, Data, DataMasked };
    int OpenPage(u32 block, const u32* dieBlocks, u32 page, ReadStyle style);
    /// Sends the status command and polls until no DUT differs from the compare value. Returns those that still do.
    u16 PollStatus(int polls, u32 spin, bool repeatCommand);
    int BusyWait(int polls, DEV_OP_E op, u32 address, bool report);
    /// What a good program or erase status compares with.
    u16 GoodStatus() const { return m_ReadyBit | kStatusWritable; }
    void ExpectGoodStatus();
    int SendReset();
    int ResetDie();
    int ResetDevice();
    /// Resets the devices at the end of an operation: `result`, or `failure` when the reset fails.
    Result EndWithReset(Result result, Result failure) { return ResetDevice() != 0 ? failure : result; }
    void ResetDeviceOrFail();
    /// One read cycle: the DUTs that deliver something else.
    u16 CompareWord(u16 expected);
    void GetDutsValue(u16* values);

    // Sockets

    static u16 GetSocketEnumFromWord(u16 socket) { return socket <= MAX_SOCKET_NUM ? socket : 0; }
    static u16 SocketCode(int dut) { return GetSocketEnumFromWord(BadBlockMgr::SocketNumChange(dut + 1)); }
    /// The DUTs that the host calls active.
    u8 HostActiveDuts() const;
    /// Parks the active DUTs outside the mask and brings back the parked ones inside it. False: none is left on.
    bool SetDutsState(u32 dutMask);
    /// Switch sockets off and on again without parking them, so that the host's answer to a failure still counts.
    void DisableDuts(u8 dutMask, bool* switchedOff);
    void DisableAllDutsExcept(int keepIndex, bool* switchedOff) { DisableDuts(~DutBit(keepIndex), switchedOff); }
    void EnableDutsExcept(int keepIndex, const bool* switchedOff);
    static constexpr int kNoDut = -1;

    // Walking blocks (the templates are in Walks.h)

    static BlockRange Clip(const ImagePageInfo& image, u32 blocks);
    /// The blocks that a verify or a streaming pass covers in the host's current operation.
    u32 BlocksToCompare();
    Placement Translate(u32 logical);
    Placement Locate(u32 physical);
    template <typename Visit>
    Result ForEachSelectedBlock(BlockRange range, BlockMap map, u64 offset, Visit visit);
    template <typename Visit>
    Result ForEachDie(u32 block, Placement at, Visit visit);
    template <typename Visit>
    void ForEachBadBlock(Visit visit);
    using BlockStep = Result (StdNand::*)(ImagePageInfo& image, u32 block, const u32* dieBlocks);
    /// Runs `step` on each selected block of the range, in each of its dies. Any failure of it becomes `failure`.
    Result WalkImage(ImagePageInfo& image, BlockRange range, u64 offset, BlockStep step, Result failure);
    /// The block's place in the image, in bus words.
    struct Extent {
        u64 first;
        u32 words;
    };
    Extent BlockExtent(u32 block);
    /// Fills the window from the image; error 552 unless the host has all of it.
    void FetchImage(u64 offset, ImagePageInfo& window);
    u64 ImageOffset(u32 block, u32 page) const { return block * BlockBytes() + u64{page} * m_PageBytes; }
    /// A window that has the buffer stand for one block of the image.
    ImagePageInfo BlockWindow(const HostBuffer& buffer, u32 block) const;
    /// Error 40 unless the window holds those bytes of the image.
    static u8* InWindow(const ImagePageInfo& image, u64 offset, u64 bytes);

    // Power and identification

    struct IdMismatch {
        u16 duts, expected;
    };
    void StartIdRead();
    IdMismatch CompareIds();
    static std::string SocketList(u16 dutMask);
    bool IDCheckLoop(int count);
    void SetWriteProtect(bool on);
    void AskForBlocksToMark();
    void ReportBadBlocks(bool handTableBack);
    void CheckBadBlocksUnchanged();
    void SwitchOff();

    // The bad-block scan

    enum class ScanEnd { Done, Failed, Abandoned };
    /// Fills the table with each block's bad DUTs.
    int BadBlockMemUpdate(u8* table);
    ScanEnd Scan(u8* table);
    void ReadSchemeTables();
    void CheckSchemePages();
    u16 CheckSchemePagesOf(u32 block, u16* expected, u16* ignored, u16* result);
    bool OpenScanPage(u32 block, const Placement& at, int page);
    ScanEnd ScanMarks(u8* table);
    ScanEnd ReadMark(u32 block, const u32* dieBlocks, u32 page, u8& badDuts);
    u16 CompareMark();
    u16 SpecialBBmarkCompare(const u16* descriptor);
    /// The descriptor that applies to pages of so many words, or NULL for the one-word mark.
    const u16* MarkDescriptor(u32 words);
    static constexpr u32 kSmallPageLimit = 1024;
    u32 MarkColumnInSpare();
    std::span<const u32> NewBadBlocks(int dut) const
    {
        return {m_NewBadList[dut], u32(std::max(m_NewBadCount[dut], 0))};
    }
    bool ScanIdCheck(u32 block, bool afterBadBlock);
    void ZeroMarkPages(u32 block, const u32* dieBlocks, u8 badDuts);
    void AddNewBadBlocksToTable(u8* table);
    bool IsBlockBad(u32 dut, u32 block) const;

    // The steps that every page loop shares

    PageData FetchPage(ImagePageInfo& image, u32 block, u32 page);
    /// FetchPage for programming: no DUT gets a free page, and a page that would mark its block bad is an error.
    PageData FetchPageToProgram(ImagePageInfo& image, u32 block, u32 page);
    /// The DUTs that get data; 0xFF when that is all the active ones.
    static u8 CheckDutlife(DATA_MODE_E mode, const u8* const* data);
    void CheckImageBadBlkmark(u32 words, const u8* const* data, DATA_MODE_E mode, u32 block, u32 page,
                              const u16* descriptor);
    void CheckStandardMark(ConstBytes spare, u32 block, u32 page);
    bool IsMarkPage(u32 block, u32 page);
    int CheckBlockFreePages(ImagePageInfo& image, u32 block);
    bool CheckPageFree(const u8* data, u32 block, u32 page, u16 words);
    bool IsPageFree(u32 block, u32 page) const;
    bool SkipsFreePagesOf(u32 block) const;
    bool SkipPageAsFree(u32 block, u32 page) const;

    // Program

    /// The page loop of both program paths, for each page that some socket gets: `load` may prepare the page while the
    /// devices still work on the one before, whose status is collected next, and `send` starts it. A failure of either
    /// ends the loop. The status of the block's last page is left open. (In Walks.h.)
    template <typename Load, typename Send>
    Result ProgramPages(ImagePageInfo& image, u32 block, const u32* dieBlocks, Load load, Send send);
    Result PrepareFirstProgram();
    Result Program_Std(ImagePageInfo& image);
    /// Address, data and confirm. The page's status is left open.
    Result SendPage(u32 block, const u32* dieBlocks, u32 page, const PageData& data);
    void PageProgramGang(const u8* data, u32 words);
    void PageProgramSet(const u8* const* data, u32 words);
    PerDut<u16> WordsAt(const u8* const* data, u32 word) const;
    void ConfirmProgram();
    /// Programs one page in one socket and waits for it. Nobody asks for its status: it is for bad blocks.
    Result PageProgramDut(int dut, u32 block, const u32* dieBlocks, int page, const u8* data, u32 words,
                          bool reportBusy = false);

    // Verify, read and blank check

    Result Verify_Std(ImagePageInfo& image);
    /// Sets the bit-error allowances of a block.
    void AllowErrorsInPages(u32 block);
    void AllowErrorsInBlock(u32 block);
    u32 WordsToCompare(u32 block, u32 words);
    /// Opens the page and compares it in the sockets that get it.
    Result VerifyPage(u32 block, const u32* dieBlocks, u32 page, const PageData& data, ReadStyle style);
    Result PageVerifyGang(u32 block, u32 page, const u8* data, u32 words);
    Result PageVerifySet(u32 block, u32 page, const u8* const* data, u32 words);
    int WrongBits(int dut, u16 expected);
    /// Judges each DUT's count (NULL: the engine's, for the DUTs of `failMask`) and returns the DUTs that fail.
    u16 ProcessVerifyBitFail(u32 block, u32 page, u16 failMask, const int* counts);
    bool TolerateBitErrors(u32 block, u32 page, int dut, u32 count, bool exact);
    Result ReadBlock(ImagePageInfo& image, u32 block, const u32* dieBlocks);
    void ReadWords(u8* target, u32 words);
    Result BlankCheck_Std();
    using BlankStep = Result (StdNand::*)(u32 block, const u32* dieBlocks);
    Result WalkBlankCheck(u64 offset, BlankStep step);
    Result BlankCheckBlock_Std(u32 block, const u32* dieBlocks);
    /// Reads on, and reports each word that is not erased at `address` plus its index.
    Result CompareErased(u32 address, u32 words);

    // The page engine (PageEngine.h)

    class PageEngine;
    /// The engine's count of a DUT's wrong bits stops here.
    static constexpr int kEngineCountLimit = 15;
    /// Its counts for the DUTs of `failMask` that did not time out; 0 for the others.
    PerDut<int> EngineBitErrors(u16 failMask);
    Result Program_SM(ImagePageInfo& image);
    Result Verify_SM(ImagePageInfo& image);
    Result BlankCheck_SM();
    Result BlankCheckBlock_SM(u32 block, const u32* dieBlocks);
    /// Resets the devices and the engine for a pass; `failure` when the reset fails.
    Result BeginEnginePass(Result failure);
    u32 PagesToVerify() const { return std::max(m_PagesPerBlock / m_VerifyStep, 1u); }
    void GenerateDevAddr(const u32* dieBlocks, u32 page, u32* cycles) const;
    /// A page with each socket's own data, by direct cycles, status and all.
    Result ProgramSocketPage(u32 block, const u32* dieBlocks, u32 page, const PageData& data);

    // Streaming

    class Stream;
    Result PV_SS(ImagePageInfo& image, DEV_OP_E op);
    int SS_Seek(u64 position, int& filled, int& needed, int& sectors, u32& bramAddress);
    Result StreamBlock(ImagePageInfo& image, Stream& stream, u32 block, const u32* dieBlocks);
    PageData FetchStreamedPage(ImagePageInfo& image, u32 block, u32 page);
    /// Returns the buffer of the one-page window.
    HostBuffer CreatePseudoImagePageInfo(ImagePageInfo& window, int block, int page);
    void DestroyPseudoImagePageInfo(ImagePageInfo& window, HostBuffer buffer);

    // Erase, and the work on bad blocks

    Result EraseFullDevice();
    Result EraseUsingBBM();
    Result EraseWhereGood(u32 block);
    int StartErase(u32 block, const u32* dieBlocks);
    void WriteNewBadBlocks();
    void ProgramWhereBad(u32 block, const u32* dieBlocks, u32 pages, const HostBuffer& data);
    void ForgetBadBlockStatus();
    void FillBadBlock();
    void MarkBadBlock();
    Result SetBadBlockMarks();
    Result PreProgVeriBlock(u32 index, const HostBuffer& buffer);
    void TakeBlockFromMainPass(u32 index, u32 block, const HostBuffer& buffer);

    // The OTP area

    struct OtpAccess {
        u32 sector;
        u32 words;
        u32 address; ///< the failing address of its first word
    };
    bool IsOtpSectorWanted(u32 sector, const ImagePageInfo& image);
    template <typename Wanted, typename Transfer>
    Result ForEachOtpAccess(DEV_OP_E op, Wanted wanted, Transfer transfer);
    void OpenOtpSector(DEV_OP_E op, u32 sector, const u32* dieBlocks);
    u8* OtpDataInWindow(u32 sector, const ImagePageInfo& image);
    HostBuffer OtpData(u32 sector, const ImagePageInfo& image);

    HeapPtr<BadBlockMgr> m_bb_mgr_p;
    HeapPtr<NANDHardwareAPI> m_nand_api_p;
    bool m_bSchemeReady = false;
    bool m_bInitialized = false;

    // The device

    u32 m_AleStyle;
    u32 m_DevBlocks;
    u32 m_ImgBlocks;
    u32 m_BlkBadMax;
    u32 m_PagesPerBlock;
    u32 m_MainSize;
    u32 m_SpareSize;
    u32 m_PageSize = 0; ///< main and spare words
    u32 m_PageBytes = 0;
    u8 m_DataWidth;
    u32 m_read_timeout;
    u32 m_ResetTimeout;
    u32 m_WaitStates;
    u32 m_uSdelayBusyPoll = 0;
    u16 m_ReadyBit = kStatusReady;
    PIN_NAME_E m_pinCE, m_pinWE, m_pinRE, m_pinALE, m_pinCLE, m_pinSE;
    bool m_bLegacyAdapter = false;
    bool m_bResetBeforeProg = false;
    bool m_bResetBeforeRead = false;
    const NAND_OTP_Info* m_OtpInfo_p = nullptr;
    const NandDieInfo* m_DieInfo_p = nullptr;
    NandDieInfo m_OnlyDie = {}; ///< the die table of a device that brings none
    u64 m_DieAreaStart = 0, m_DieImageStart = 0, m_DieAreaEnd = 0, m_DieImageEnd = 0, m_DevUserMax = 0;
    u64 m_BlockOffset;
    const char* m_SchemeParamName;

    // The standard bad-block mark

    u32 m_BadBlkmarkOffset = 0;
    u16 m_DefaultMarkMask = 0; ///< also the mask of every data compare: it hides the unused half of an 8-bit bus
    u16 m_BBMarkCompMask = 0;
    bool m_bUse8BitBadBlockMarking;
    std::array<u16, 33> default_BBmark_16bitsmallpage = {MARK_WORD_OR, 0, 0, 0, 0, 0, MARK_END};

    // The user's settings

    u32 m_BBHandlingType = 0;
    u32 m_BBDetection = 0;
    int m_BBMarkStyle = BadBlockMgr::BBMARK_DEFAULT;
    u32 m_ErrBitsAllowedCfg = 0;
    u32 m_VerifyStep = 1;
    bool m_bCheckBBMarkInData = false;
    bool m_bVerifyAfterProg = false;
    bool m_bForceOtpBlankCheck = false;
    bool m_bFill00InitialBB = false;
    bool m_bSkipFreePages = false;
    bool m_bSkipLastFreeSpace = false;
    bool m_bHardwareECC = false;
    bool m_bNoSafetyIDCheck = false;
    bool m_bSmInterleave = false; ///< for a derived algorithm: a block's later compares take the engine's other form
    bool bDisable_SS = false;     ///< once set, it stays set
    std::vector<u16> m_ExtraID;

    // One power cycle

    HostBuffer m_PrimaryBadBlockInfo_p;   ///< each block's bad DUTs at power-up
    HostBuffer m_SecondaryBadBlockInfo_p; ///< and at power-down
    std::vector<u8> m_OrigBadBlockInfo_p; ///< the first, before the scheme's blocks to mark were added
    int m_MarkBadResult = BadBlockMgr::MARK_NOTHING;
    PerDut<int> m_NewBadCount = {};
    PerDut<u32*> m_NewBadList = {};
    HostBuffer m_BlankPage_p; ///< what the scheme has those blocks marked with
    int m_MarkBadData = 0;    ///< and in how many pages
    HostBuffer m_PreProgFlags_p;
    static constexpr u8 kFirstProgram = 0x01;
    u8 m_FirstOpState = 0;
    bool m_bReadDone = false;
    bool m_bSkipImageMarkCheck = false;
    u64 m_StreamPos = ImagePageInfo::kNoOffset;
    u8 m_DisabledDuts = 0; ///< the parked sockets: switched off by this algorithm, and still good
    static constexpr u8 kChipEccUnknown = 0xF0;
    u8 m_ChipECCState = kChipEccUnknown;

    // One operation

    /// Who is working on a page whose result nobody has collected yet.
    enum class OpenPageOwner { Nobody, Device, Engine };
    OpenPageOwner m_OpenPage = OpenPageOwner::Nobody;
    u32 m_ErrBitsAllowed = 0;
    PerDut<u32> m_BlkErrBitsLeft = {};
    HostBuffer m_pPageFreeStatus; ///< a bit for each page
    static constexpr u16 kNoFreeSpace = 0xFFFF;
    HostArray<u16> m_pBlockLastFreeSpaceBgnPage;

private:
    StdNand(DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sectors, const DEVSECTORGROUPS* groups,
            const DEVPARMS_64* parms64, ALGO_TYPE_E type, const StdNandParamsPins& params, bool use8BitMarking);
    void TakeTables(const NAND_OTP_Info* otp, const NandDieInfo* dies, const std::array<u64, 5>& areas);
};

/// Writes back and invalidates the data-cache lines that cover the range.
void _FLUSH_CACHE(u32 address, u32 length);

/// The number of 512-byte sectors that hold `bytes` bytes.
int GetNum512bPages(int bytes);

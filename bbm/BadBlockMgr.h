#pragma once

#include "bbm/BadBlockList.h"
#include "bbm/SocketBuffers.h"
#include "bbm/SpecialBBMarkDescriptor.h"
#include "host/LM_Phapi.h"
#include "host/Parameters.h"
#include "host/PrivateHeap.h"

/// The base of every bad-block scheme, and all that StdNand knows of one.
///
/// A scheme is constructed and initialised once. At every power-up it is told the bad blocks of the new devices and
/// then judges them in BadBlocksReadNotify, where it also builds whatever depends on them. During an operation it is
/// asked where each logical block goes and what each page holds.
///
/// Blocks and pages are logical unless called physical. An array of four is indexed by DUT. The order of the virtual
/// operations is fixed.
class BadBlockMgr {
public:
    using DATA_MODE_E = ::DATA_MODE_E;

    /// Page sizes are in bus words; the die regions in bytes.
    struct BB_SCHEME_PARAMS {
        u32 deviceBlocks;
        u32 imageBlocks;
        u32 pagesPerBlock;
        u32 maxBadBlocks;
        u32 mainWords;
        u32 spareWords;
        FlashProgAPI* host;
        u8 busBits;
        u32 dieAreaStart;
        u32 dieImageStart;
        u32 dieAreaEnd;
        u32 dieImageEnd;
        u32 deviceUserMax; ///< 0: the device is not split into die regions
    };

    /// The answers of BB_QueryStyle.
    enum : int { BBMARK_DEFAULT = 0, BBMARK_PAGECHECK = 1, BBMARK_TABLE = 2 };
    /// The answers of GetBlocksToMarkBad.
    enum : int { MARK_AT_PROGRAM = 0, MARK_IN_TABLE_ONLY = 1, MARK_NOTHING = 2 };
    static constexpr int kNoErrorLimit = -1;

    explicit BadBlockMgr(const BB_SCHEME_PARAMS& params, u32 markOffset = 0);
    BadBlockMgr(const BadBlockMgr&) = delete;
    BadBlockMgr& operator=(const BadBlockMgr&) = delete;

    /// Reads the common parameters. An override calls it, as a rule first.
    virtual void Initialize();

    /// Writes each DUT's physical block. A number outside the device leaves the block at its logical number.
    virtual void BlockNumTranslate(u32 logical, u32* physical) = 0;
    /// How many logical blocks program, verify, blank check and erase walk.
    virtual u32 NumBlocksProgGet() = 0;
    virtual u32 NumBlocksReadGet() = 0;
    virtual u32 NumWordsProgPerPageGet(u32 block, u32 page);
    virtual u32 NumWordsReadPerPageGet(u32 block, u32 page) { return NumWordsProgPerPageGet(block, page); }
    /// What to program and verify; by default the image's page. The data stays valid until the next call. A scheme
    /// never writes into the window, which in a disturbed blank check holds no image at all.
    virtual void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image);
    /// Where a page is read to, or NULL; by default the image's page, whatever an override of PageDataGet does.
    virtual void PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& image);

    /// Lists a physical block for the DUTs of the mask. Nonzero ends the power-up.
    virtual int ReportBadBlock(u16 dutMask, u32 block);
    /// Gets the scan's table: a DUT mask for each physical block.
    virtual int ReportBackBadBlock(u8* /*badBlockInfo*/) { return 0; }
    virtual void NewDevicesNotify();
    /// Rejects the sockets that the scheme cannot serve: by default for too many bad blocks, a bad block 0, or a bad
    /// block in the required good area. Nonzero when the host has answered "stop".
    virtual int BadBlocksReadNotify();
    /// Called after Initialize and after every read that passed.
    virtual void NewImageDataNotify() {}
    /// Nonzero replaces StdNand's mark offset. Asked before Initialize.
    virtual u32 GetBadBlockMarkOffset() { return m_bb_mark_offset; }
    /// Logs each socket's bad blocks.
    virtual void PostBadBlockInfo();

    /// Names, for each DUT, blocks to be marked bad, the page to mark them with and how many pages get it.
    virtual int GetBlocksToMarkBad(int* /*count*/, u32** /*blocks*/, u8* /*page*/, int* /*pages*/)
    {
        return MARK_NOTHING;
    }
    virtual void CleanUpGetBlocksToMarkBad(int* /*count*/, u32** /*blocks*/) {}
    /// 1 has the first two pages of each bad block programmed with zeros.
    virtual int FillBadBlocksWithZeros() { return 0; }
    virtual int EraseBadBlockBeforeFillWithZeros() { return 0; }

    /// A scheme with a mark of its own only has to set m_SpecialBBMark.
    virtual int HasSpecialBBmark() { return m_SpecialBBMark.Codes() != nullptr; }
    virtual const u16* GetSpecialBBmark() { return m_SpecialBBMark.Codes(); }

    /// How many blocks are programmed and verified ahead of the first main pass.
    virtual int GetNumBlocksPreProg() { return 0; }
    /// The logical number of such a block, and its physical block for each DUT.
    virtual u32 GetPreProgBlock(u32 /*index*/, u32* /*physical*/) { return kUnmapped; }

    /// Skips each socket's bad blocks from `start` on. Error 40 when that leaves the device in an active socket.
    virtual void BlockNumTranslate_Skip(u32 logical, u32* physical, u32 start);
    /// Copies `count` bytes (0: a page) with each unit of `width` bits (0: a bus word) reversed; no target: in place.
    virtual void BBMgr_SwapEndian(u8* source, u32 count = 0, u8* target = nullptr, u8 width = 0);
    /// Nonzero: a block is blank-checked only in the sockets for which PageDataGet gives data for its page 0.
    virtual int BBMDisturbBlankCheck() { return 0; }
    /// Packs `count` (0: a page of) big-endian 16-bit units into words of `width` bits (0: bus words).
    virtual void BBTable_Flexmemcpy(u8* target, const u8* source, u32 count = 0, u8 width = 0);

    /// How bad blocks are found when the user sets "bad block detection".
    virtual int BB_QueryStyle() { return BBMARK_DEFAULT; }
    /// Called at the start of every scan, whatever its style.
    virtual int BB_InitialHandleBBMark() { return 1; }
    /// BBMARK_PAGECHECK: names a page of a physical block, and for each of its words the value and the ignored bits.
    virtual int BB_MarkQueryPage(int /*index*/, int /*block*/, int& /*page*/, u16* /*expected*/, u16* /*mask*/)
    {
        return 0;
    }
    /// Gets each word's mismatching DUTs. An active DUT in the answer's high byte ends the scan.
    virtual u16 BB_MarkAnalyzePageResult(int /*index*/, int /*block*/, u16* /*result*/) { return 0xFF00; }
    virtual int BB_MarkGetNumPages(int /*block*/) { return 0; }
    /// BBMARK_TABLE: names the physical block and the page to read.
    virtual int BB_TableQueryPage(int /*index*/, int& /*block*/, int& /*page*/) { return 0; }
    /// Gets each DUT's page, one element a bus word (see ReadBackPage). 0 ends the reading.
    virtual int BB_TableAnalyzeResult(int /*index*/, u16** /*data*/) { return 0; }
    virtual int BB_TableGetNumPages() { return 0; }
    /// Both styles: writes a DUT mask for each physical block, or answers 0 for "nothing valid found".
    virtual int BB_GetBadBlockInfo(u8* /*badBlockInfo*/) { return 0; }

    virtual int GetPIValue(u32* /*value*/, u32 /*index*/) { return 0; }
    /// Nonzero: the device's own ECC owns the block's spare areas, so verify leaves them out.
    virtual int QueryExpOnChipECCState(int /*block*/) { return 0; }
    /// Nonzero: erase walks the logical blocks rather than the whole device.
    virtual int NeedBBMStyleErase() { return 0; }
    /// The wrong bits that verify tolerates in a page of the block, and in all of it.
    virtual int ErrorBitsAllowedPerSector(int /*block*/) { return kNoErrorLimit; }
    virtual int TotallyErrorBitsAllowedInBlock(int /*block*/) { return kNoErrorLimit; }

    virtual ~BadBlockMgr();

    // A scheme lives in the private heap, and DeleteObj is the only way to destroy one.

    enum ALIGNED_BUF_E { ALIGNED_BUF_SCHEME = 1 };
    static void* operator new(std::size_t bytes, ALIGNED_BUF_E) { return InPrivateHeap::operator new(bytes); }
    static void operator delete(void* block, ALIGNED_BUF_E) { InPrivateHeap::operator delete(block); }
    static void operator delete(void* block) { InPrivateHeap::operator delete(block); }
    void DeleteObj();

    // The registry. A scheme joins it through BB_SCHEME and a row in the table under schemes/.

    enum BB_SUPPORT_QUERY_E { BB_QUERY_NAME, BB_QUERY_UNIQUE_ID, BB_QUERY_FILE_NAME, BB_QUERY_CONSTRUCT };
    using Query = bool (*)(BB_SUPPORT_QUERY_E query, void** answer);
    using Factory = BadBlockMgr* (*)(const BB_SCHEME_PARAMS* params);

    /// The new number of schemes, or -1 when the registry is full.
    static int AddBBScheme(Query query);
    /// Lists the schemes on the debug channel and returns their number.
    static int GetAllBBSchemes();
    static std::span<const Query> RegisteredSchemes();
    /// Builds the scheme whose ID the user has put into the parameter `name` (NULL: "Bad block handling type").
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params, const char* name);
    static bool GetBBSchemeCallBack(int id, Query* found);
    static bool BBSchemeGetName(Query query, const char** name);
    static bool BBSchemeContruct(Query query, const BB_SCHEME_PARAMS* params, BadBlockMgr** scheme);

    /// The socket number that the user sees for DUT 1 to 4, and the other way round.
    static constexpr u32 SocketNumChange(u32 number) { return MAX_SOCKET_NUM + 1 - number; }

    static constexpr const char* m_spec_func_RBA_start = "RBA area: Start block";
    static constexpr const char* m_spec_func_RBA_size = "RBA area: Number of blocks";
    static constexpr const char* m_spec_func_UBA_start = "UBA area: Start block";
    static constexpr const char* m_spec_func_BB_type = "Bad block handling type";
    static constexpr const char* m_spec_func_spare_area_type = "Spare area";
    static constexpr const char* m_spec_func_needed_good_blk_start = "Required good block area: Start block";
    static constexpr const char* m_spec_func_needed_good_blk_size = "Required good block area: Number of blocks";

protected:
    // The user's parameters

    /// Error 553 "Missing parameter: ..." when it is absent.
    int SFValueGetPrivate(const char* name, u32* value, u16 line, const char* file) const;
    u32 Required(const char* name, Where where = {}) const;
    std::optional<u32> Optional(const char* name) const { return ReadParameter(*m_prog_api_p, name); }
    u32 Optional(const char* name, u32 absent) const { return Optional(name).value_or(absent); }
    /// NULL when it is absent. The text stays the host's.
    const char* OptionalText(const char* name) const;
    /// For a constructor: "Bad Block Marker Offset" = 1 moves the mark to `offset`, on pages of 2048 words only.
    void MoveMarkOnRequest(u32 offset);

    /// The skip translation of each DUT. Error 40, raised at `where`, when it leaves the device in an active DUT: a
    /// socket that has been rejected never ends the job of the others.
    void SkipBadBlocks(u32 logical, u32* physical, u32 start, Where where = {}) const;

    // Sockets and the event log

    const BadBlockList& BadBlocks(int dut) const { return m_bad_blk_list[dut]; }
    static bool IsActive(int dut) { return ActiveDUTMaskGet() & DutBit(dut); }
    /// Posts one line as it is.
    void Log(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    /// Posts a long text in pieces of at most 85 characters, cut behind commas.
    void MgrLogMsg(const char* text, int size) const;
    /// Fails the socket, with operation 6 at address 0. 1 when the host answers "stop", else 0: ready to be ORed into
    /// BadBlocksReadNotify's result. A socket that is switched off, having failed already, is not reported again.
    int ReportRejected(int dut, u16 data = 1) const;
    /// Log, then ReportRejected.
    int Reject(int dut, const char* format, ...) const __attribute__((format(printf, 3, 4)));

    // The host's block selection. Blocks outside the device are left out.

    bool IsSelected(u32 block, BlockMap map = BlockMap::Program) const;
    /// From `first` up to, but not including, `end`.
    void SelectBlocks(u64 first, u64 end, bool selected, BlockMap map = BlockMap::Program) const;
    void SelectBlock(u32 block, bool selected, BlockMap map = BlockMap::Program) const;
    void CommitSelection() const { m_prog_api_p->BlockSelectCommit(); }

    // The image

    u64 ImageOffset(u32 block, u32 page = 0) const { return (u64{block} * m_pages_per_blk + page) * m_page_sz_bytes; }
    /// The page in the window; error 40 when it lies outside the image area or the window.
    u8* ImagePage(u32 block, u32 page, const ImagePageInfo& image);
    /// Copies image bytes, in or out of the window, and returns how many the host had. The rest is set to 0xFF.
    u32 FetchImage(u64 offset, Bytes target) const;
    /// The size of the user's data in bytes.
    u32 ImageBytes() const;
    /// ImageBytes; error 41 when the data does not fit `maximum` bytes or its die region.
    u32 UserDataSizeCheck(u32 maximum) const;

    // Memory

    HostBuffer NewBuffer(u64 bytes, u8 fill = kErased) const { return {*m_prog_api_p, bytes, fill}; }
    SocketPages NewSocketPages(u32 pages = 1, const char* noMemory = kNoHostMemory) const
    {
        return {*m_prog_api_p, m_page_sz_bytes, pages, noMemory};
    }
    SocketMaps NewSocketMaps(const char* noMemory = kNoHostMemory) const
    {
        return {*m_prog_api_p, m_dev_blocks, noMemory};
    }
    /// The first `bytes` of the host's work space, full of junk; error 545 when it has fewer.
    Bytes WorkSpace(u64 bytes, Where where = {}) const;

    // The bus

    bool Is16Bit() const { return m_dev_word_size == 2; }
    /// The host's byte-order option for 16-bit words.
    bool ByteOrderFlag() const { return m_prog_api_p->OptionFlagGet(FlashProgAPI::kOptionByteOrder); }
    /// One DUT's words of BB_TableAnalyzeResult as a page buffer: the bytes as they were handed out for programming.
    std::vector<u8> ReadBackPage(const u16* words);

    u32 m_dev_blocks;
    u32 m_img_blocks;
    u32 m_die_area_start;
    u32 m_die_image_start;
    u32 m_dev_user_max;
    u32 m_die_area_end;
    u32 m_die_image_end;
    u32 m_pages_per_blk;
    u32 m_page_size;     ///< main-area words
    u32 m_mainarea_size; ///< the same, for a scheme to change
    u32 m_spare_size;    ///< spare-area words
    u32 m_page_words;    ///< main and spare
    u32 m_mainarea_sz_bytes;
    u32 m_spare_sz_bytes;
    u32 m_page_bytes;    ///< main and spare
    u32 m_page_sz_bytes; ///< the same; the one by which the image is laid out
    u32 m_dev_word_size; ///< bytes
    u32 m_dev_width;     ///< bits
    u32 m_program_spare = 0;
    u32 m_blk_bad_max; ///< a scheme with a limit of its own sets it before the first power-up
    u32 m_needed_good_start = 0;
    u32 m_needed_good_blocks = 0;
    bool m_is_initialized = false;
    FlashProgAPI* m_prog_api_p;
    /// Each list takes one block more than the limit, so that the excess shows; BadBlocksReadNotify cuts it.
    PerDut<BadBlockList> m_bad_blk_list;
    PerDut<u32> m_bad_blk_found = {}; ///< counts on beyond the list
    u32 m_bb_mark_offset;
    u32 m_post_count = 0;
    SpecialBBMarkDescriptor m_SpecialBBMark;

private:
    void RequireInitialized() const;
    int JudgeSocket(int dut);

    static constexpr int kMaxSchemes = 256;
    static Query BBQ_Ptrs[kMaxSchemes];
    static int iNumBBQEntries;
};

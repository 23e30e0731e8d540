// Program and verify with the image streamed from the host's mass storage straight into the FPGA.

#include "stdnand/PageEngine.h"
#include "stdnand/Walks.h"

namespace {

/// What the FPGA holds of the stream when a pass starts: one of its two buffers.
constexpr int kStreamBufferBytes = 0x2000;
/// The ring through which the stream passes.
constexpr u32 kStreamRingBytes = 0x4800;
constexpr int kIdleSectorsPerLoad = 16;

constexpr u8 kUnwritten = 0xDE;
constexpr u32 kUnwrittenRun = 8;

} // namespace

int GetNum512bPages(int bytes)
{
    return (bytes + int{kSectorBytes} - 1) / int{kSectorBytes};
}

/// One pass's share of the host's stream: keeps it a page ahead of the engine, and leaves it at rest when it dies.
class StdNand::Stream {
public:
    Stream(StdNand& nand, DEV_OP_E op, u64 position)
        : op(op), repositioned(position != nand.m_StreamPos), m_nand(nand), m_api(*nand.m_nand_api_p),
          m_position(position)
    {
        int filled = 0, needed = 0, sectors = 0;
        u32 address = 0;
        nand.SS_Seek(position, filled, needed, sectors, address);
        m_arrived = m_filled = filled;
        m_needed = needed;
        m_page = address;
    }
    Stream(const Stream&) = delete;
    ~Stream()
    {
        m_api.SS_MassStorageSetAddrWrapMode(false);
        m_api.SD_MassStorageSetNumPages(kIdleSectorsPerLoad);
        m_api.SM_ResetSwitchMask();
    }

    /// Has the page loaded, and starts on the one behind it in the same block.
    void RequestPage(u32 page)
    {
        if (page == 0)
            NeedOneMorePage();
        if (page + 1 < m_nand.m_PagesPerBlock)
            NeedOneMorePage();
    }

    /// Waits until the next page has arrived, and returns where it is in the ring.
    u32 TakePage()
    {
        const u64 page = std::exchange(m_page, m_page + m_nand.m_PageBytes);
        if (m_arrived < m_page)
            WaitForLoad();
        return static_cast<u32>(page % kStreamRingBytes);
    }

    /// Passes blocks that no device gets through `buffer`, so that the host sees its whole image go by.
    void PassBlocks(u32 blocks, u8* buffer)
    {
        for (u32 block = 0; block < blocks; ++block) {
            for (u32 page = 0; page < m_nand.m_PagesPerBlock; ++page) {
                RequestPage(page);
                m_api.SS_CopyBRAMBuffer(buffer, m_nand.m_PageBytes, TakePage(), true);
            }
            Assert(m_filled == m_needed, "nFillLevel_MassStorage == nRequiredFillLevel_MS");
        }
    }

    /// Tells the host how far its stream has come.
    void Finish()
    {
        WaitForLoad();
        m_nand.m_StreamPos = m_position;
        u64 a = 1, reached = m_position + m_sectors * kSectorBytes, c = 0;
        if (m_sectors != 0)
            m_nand.m_host->MassStorageCtrl(StreamCommand::Report, &a, &reached, &c);
    }

    const DEV_OP_E op;
    /// The first pass from this position. The host takes its checksum from it, so it runs to the window's end.
    const bool repositioned;

private:
    void WaitForLoad()
    {
        m_api.SD_MassStorageWaitDone();
        m_arrived = m_filled;
    }

    void NeedOneMorePage()
    {
        m_needed += m_nand.m_PageBytes;
        if (m_filled >= m_needed)
            return;
        const int sectors = GetNum512bPages(static_cast<int>(m_needed - m_filled));
        Assert(sectors > 0, "nNumPages_MS > 0");
        WaitForLoad();
        m_api.SD_MassStorageLoad(sectors);
        m_filled += sectors * kSectorBytes;
        m_sectors += sectors;
    }

    StdNand& m_nand;
    NANDHardwareAPI& m_api;
    u64 m_position;
    u64 m_sectors = 0;
    // Bytes, counted from the start of the ring without wrapping
    u64 m_page;    ///< the next page to take
    u64 m_needed;  ///< the end of the pages requested
    u64 m_filled;  ///< the end of the loads started
    u64 m_arrived; ///< the end of the loads known to be done
};

/// The ring must hold the page that the engine works on, the next, and the one being loaded; it is read in 32-bit
/// words; and each block must end with a whole sector, beyond what the FPGA holds at the start.
bool StdNand::CanStream() const
{
    return UsesPageEngine() && 3 * m_PageBytes + kSectorBytes <= kStreamRingBytes && m_PageBytes % 4 == 0 &&
           BlockBytes() % kSectorBytes == 0 && BlockBytes() >= kStreamBufferBytes;
}

int StdNand::SS_Seek(u64 position, int& filled, int& needed, int&, u32& bramAddress)
{
    m_nand_api_p->SD_MassStorageWaitDone();
    u64 a = 0, b = 0, c = 0;
    m_host->MassStorageCtrl(StreamCommand::Query, &a, &b, &c);
    if (a != 1)
        Fail(Error::Configuration);
    if (b != position) {
        dbgprintf("StdNand::PV_SS: runnning Seek\n");
        b = position;
        c = 0;
        if (!m_host->MassStorageCtrl(StreamCommand::Seek, &a, &b, &c))
            Fail(Error::StreamSeekRefused);
    }

    bramAddress = needed = m_nand_api_p->SS_MassStorageGetCurrentBRAMBuffer() == 1 ? kStreamBufferBytes : 0;
    filled = needed + kStreamBufferBytes;
    m_nand_api_p->SD_MassStorageWaitDone();
    m_nand_api_p->SS_MassStorageSetAddrWrapMode(true);
    m_nand_api_p->SS_MassStorageSetBRAMAddr(filled);
    return 1;
}

Result StdNand::PV_SS(ImagePageInfo& image, DEV_OP_E op)
{
    if (op != OP_PROGRAM && op != OP_VERIFY)
        Fail(Error::Assertion);
    const char* name = op == OP_PROGRAM ? "Program" : "Verify ";
    const BlockRange range = Clip(image, BlocksToCompare());
    dbgprintf("StdNand::PV_SS runs blk %d to %d\n", range.first, range.end - 1);

    Result result = Result::Pass;
    {
        const bool hasOffset = image.offset != ImagePageInfo::kNoOffset;
        Stream stream(*this, op, hasOffset ? image.offset : u64{image.offset_high} << 32 | image.offset_low);
        result = BeginEnginePass(Result::ProgramFailed);
        if (range.first < range.end)
            dbgprintf("StdNand::%s_SS() blk %d to %d\n", name, range.first, range.end - 1);

        u32 block = range.first;
        while (block < range.end && result == Result::Pass) {
            const auto run = [&](const u32* dieBlocks) { return StreamBlock(image, stream, block, dieBlocks); };
            result = m_host->SysEvtChk() ? Result::Aborted : ForEachDie(block, Translate(block), run);
            block += result == Result::Pass;
        }

        // A block that failed half-way leaves the stream at no block's start.
        const u32 windowEnd = image.first_block + image.block_count;
        if (stream.repositioned && block < windowEnd && (result == Result::Pass || result == Result::Aborted)) {
            dbgprintf("StdNand::%s_SS() blk %d to %d - Calc CRC\n", name, block, windowEnd - 1);
            stream.PassBlocks(windowEnd - block, InWindow(image, image.offset_low, m_PageBytes));
        }
        stream.Finish();
    }
    if (result == Result::Pass)
        result = ProgStatusCheck();
    return EndWithReset(result, Result::ProgramFailed);
}

Result StdNand::StreamBlock(ImagePageInfo& image, Stream& stream, u32 block, const u32* dieBlocks)
{
    const bool verifying = stream.op == OP_VERIFY;
    const Result failure = verifying ? Result::VerifyFailed : Result::ProgramFailed;
    if (verifying)
        AllowErrorsInBlock(block);
    SetChipECC(QueryExpOnChipECCState(block));

    m_nand_api_p->DataCompare();
    PageEngine engine(*this, block, dieBlocks, NANDHardwareAPI::kInputStream);
    const auto goOnAfter = [&](bool last) {
        const u16 failed = verifying ? engine.CollectAndJudge() : engine.Collect();
        if (failed == 0)
            return true;
        const u32 page = engine.StartedPage();
        if (last)
            dbgprintf("Final Prog/Verify fail @ blk %d, page %d\n", block, page);
        else
            dbgprintf("Prog/Verify fail @ blk %d, page %d\n", block, page);
        return m_host->MisCompareReport(stream.op, failed, DeviceAddrCompute(block, page), 0) || stream.repositioned;
    };

    for (u32 page = 0; page < m_PagesPerBlock; ++page) {
        stream.RequestPage(page);
        const PageData data = FetchStreamedPage(image, block, page);
        engine.Load(page);
        if (!goOnAfter(false))
            return failure;

        const u32 position = stream.TakePage();
        if (data.mode == DATA_MODE_GANG) {
            const u32 words = verifying ? WordsToCompare(block, data.words) : data.words;
            engine.StartStreamed(stream.op, page, words, position, stream.repositioned);
        } else if (data.duts != 0) {
            const Result result = engine.Directly([&] {
                return verifying ? VerifyPage(block, dieBlocks, page, data, ReadStyle::Data)
                                 : ProgramSocketPage(block, dieBlocks, page, data);
            });
            if (result != Result::Pass)
                return result;
        }
    }
    return goOnAfter(true) ? Result::Pass : failure;
}

/// FetchPage, with the errors for a scheme that the stream cannot serve: the window's buffer does not hold the image.
StdNand::PageData StdNand::FetchStreamedPage(ImagePageInfo& image, u32 block, u32 page)
{
    PageData data = FetchPage(image, block, page);
    if (data.words != m_PageSize)
        Fail(Error::BadSetting, "SS des not support  partial page yet\n");

    if (data.mode == DATA_MODE_GANG) {
        if (!data.data[0] || data.data[0] != image.Find(ImageOffset(block, page), m_PageBytes)) {
            dbgprintf("This special BBM might can't run with SS\n");
            Fail(Error::BadSetting, "buf_p != data_pp[0]");
        }
    } else if (data.mode == DATA_MODE_SET) {
        ImagePageInfo pseudo;
        HostBuffer buffer = CreatePseudoImagePageInfo(pseudo, block, page);
        PerDut<u8*> unused = {};
        m_bb_mgr_p->PageDataGet(block, page, data.mode, unused.data(), pseudo);
        DestroyPseudoImagePageInfo(pseudo, std::move(buffer));
    } else {
        Fail(Error::BadSetting);
    }
    return data;
}

HostBuffer StdNand::CreatePseudoImagePageInfo(ImagePageInfo& window, int block, int page)
{
    HostBuffer buffer(*m_host, m_PageBytes, kUnwritten, "assert failed: impi.beg_data_p != NULL", Error::Assertion);
    window = ImagePageInfo::Over(buffer.data(), buffer.size(), ImageOffset(block, page));
    window.offset = ImageOffset(block, page);
    window.first_block = block;
    window.block_count = 1;
    window.kind = ImagePageInfo::kInMemory;
    window.host_fields = {0, 1, 1, 1, 0};
    dbgprintf("blk_idx = #%d page_idx = #%d i = 0x%X\n", block, page, window.offset_low);
    return buffer;
}

/// A scheme that has not written both ends of the page has built its own pages from an image that is not there.
void StdNand::DestroyPseudoImagePageInfo(ImagePageInfo& window, HostBuffer buffer)
{
    window.beg_data_p = window.end_data_p = nullptr;
    const auto unwritten = [](ConstBytes run) { return std::ranges::count(run, kUnwritten) == std::ssize(run); };
    const ConstBytes page(buffer.data(), buffer.size());
    if (unwritten(page.first(kUnwrittenRun)) || unwritten(page.last(kUnwrittenRun)))
        Fail(Error::Configuration, "SS not compatible with this BBM\n");
}

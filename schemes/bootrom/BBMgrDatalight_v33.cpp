#include "schemes/bootrom/BBMgrDatalight_v33.h"

#include "ecc/Crc.h"

#include <bit>

namespace {

constexpr u32 kHeaderBlocks = 2;
constexpr u32 kCrcOffset = 44;
constexpr u32 kHeaderBytes = 48;
constexpr u32 kEntryBytes = 4;
constexpr u32 kEntryBlockMask = 0x0FFFFFFF;
constexpr u32 kEntryIsHeader = 0x10000000;

} // namespace

BBMgrDatalight_v33::~BBMgrDatalight_v33()
{
    dbgprintf("BBMgrDatalight_v33: dtor\n");
}

u32 BBMgrDatalight_v33::MapBytes() const
{
    return kHeaderBytes + kEntryBytes * m_ReservedAreaBlocks;
}

void BBMgrDatalight_v33::Initialize()
{
    const u32 limit = Optional("BB: max allowed", m_dev_blocks);
    m_blk_bad_max = limit < m_dev_blocks ? limit : m_dev_blocks * 24 / 1024;
    m_ReservedAreaBlocks = m_blk_bad_max + kHeaderBlocks;
    dbgprintf("m_blk_bad_max = 0x%X m_ReservedAreaBlocks = 0x%X\n", m_blk_bad_max, m_ReservedAreaBlocks);
    m_serialNumber = Optional("Serial Number", 0);
    dbgprintf("Serial Number = 0x%X\n", m_serialNumber);

    BadBlockMgr::Initialize();
    CheckSettings();
    constexpr const char* kNoMemory = "NO enough memory gotten\n";
    m_maps = SocketPages(*m_prog_api_p, m_mainarea_sz_bytes, MapPages(), kNoMemory);
    m_pages = NewSocketPages(1, kNoMemory);

    if (m_img_blocks < m_dev_blocks)
        Log("WARNNING!!!!Only #%d blocks had been supported by the algo while this chips has #%d blocks, Please note "
            "the block#%dth within your data file have to be empty, otherwise this BBM CANNOT work properly!\n",
            m_img_blocks, m_dev_blocks, HeaderSlot());
    WithholdReserve();
    Log("Please NOTE that LOAD FROM MASTER with this BBM might cannot work!\n");
}

void BBMgrDatalight_v33::CheckSettings() const
{
    if (m_ReservedAreaBlocks > m_dev_blocks)
        Fail(Error::BadSetting, "The reserved area exceeds the device size");
    if (m_img_blocks < kHeaderBlocks)
        Fail(Error::BadSetting, "The image area is too small to hold the header block");
    if (MapBytes() > m_pages_per_blk * m_mainarea_sz_bytes)
        Fail(Error::BadSetting, "The map of the reserved area does not fit one block");
}

void BBMgrDatalight_v33::WithholdReserve() const
{
    Log("Please note the blocks from #%d to #%d of data file will be truncated as this is bad block reserved area!\n",
        FirstWithheld(), m_dev_blocks - 1);
    SelectBlocks(FirstWithheld(), m_img_blocks, false);
    SelectBlock(HeaderSlot(), true);
    CommitSelection();
}

int BBMgrDatalight_v33::BadBlocksReadNotify()
{
    int stop = BadBlockMgr::BadBlocksReadNotify();
    for (int dut : kDuts)
        if (!stop)
            stop = PrepareSocket(dut);
    return stop;
}

/// The socket's bad blocks as the program found them. Where the map covers the mark, a job that does not program finds
/// the map's block bad as well. It lies right below the highest good block, or lower with bad blocks between; whichever
/// of those it is, the replacements are the same, so the block right below is taken for it.
BadBlockList BBMgrDatalight_v33::AsProgrammed(int dut) const
{
    const BadBlockList& found = BadBlocks(dut);
    const std::optional<u32> next = found.GoodDown(m_dev_blocks - 1, 0);
    if (!MapReadsAsBad() || m_prog_api_p->JobTypeGet() == FlashProgAPI::kProgramJob || !next || *next == 0 ||
        !found.IsBad(*next - 1))
        return found;

    u32 lowest = *next - 1;
    while (lowest > 0 && found.IsBad(lowest - 1))
        --lowest;
    if (lowest == *next - 1)
        Log("The map's tag reads as a bad block mark: block #%d of Skt%d holds the map\n", lowest, SocketOf(dut));
    else
        Log("The map's tag reads as a bad block mark: one of blocks #%d to #%d of Skt%d holds the map\n", lowest,
            *next - 1, SocketOf(dut));
    BadBlockList programmed;
    for (u32 block : found)
        if (block != *next - 1)
            programmed.Add(block);
    return programmed;
}

/// Places the header blocks and the replacements, and builds the map unless the socket is rejected.
int BBMgrDatalight_v33::PrepareSocket(int dut)
{
    const BadBlockList bad = AsProgrammed(dut);
    const u32 top = m_dev_blocks - 1;
    m_replacements.Clear(dut);
    m_maps.Erased(dut);

    // The list has been cut to the limit, which leaves at least two good blocks.
    const u32 next = m_HeaderPhyBlockNext[dut] = *bad.GoodDown(top, 0);
    const u32 header = m_HeaderPhyBlock[dut] = *bad.GoodDown(top, 1);
    if (next != top && next <= FirstWithheld())
        return Reject(dut, "FAILED to found m_HeaderPhyBlockNext at dut%d", dut);
    if (header != next - 1 && header < FirstWithheld())
        return Reject(dut, "FAILED to found m_HeaderPhyBlock at dut%d", dut);

    u32 taken = kHeaderBlocks;
    for (u32 block : bad) {
        const std::optional<u32> replacement = block > FirstWithheld() ? block : bad.GoodDown(top, taken++);
        if (replacement >= ReserveStart())
            m_replacements.Add(dut, block, *replacement);
        else if (block < NumBlocksProgGet() && IsSelected(block))
            return Reject(dut, "FAILED to find a reserved block for bad block %u at dut%d", block, dut);
    }
    BMPBufferGenerate(dut);
    return 0;
}

void BBMgrDatalight_v33::BMPBufferGenerate(int dut)
{
    const Bytes map = m_maps.Of(dut).first(MapBytes());
    PageWriter fields(map);
    fields.Text("dBBM5.00").Le32(m_serialNumber).Le32(12);
    fields.Le16(m_pages_per_blk).U8(std::bit_width(m_mainarea_sz_bytes - 1)).U8(0);
    fields.Le16(m_ReservedAreaBlocks).Le16(0);
    fields.Le32(ReserveStart()).Le32(m_ReservedAreaBlocks).Le32(1);
    fields.Le(m_HeaderPhyBlockNext[dut], 3).U8(0).Le32(0);

    // The entries run from the top of the device down.
    const auto setEntry = [&](u32 block, u32 value) {
        fields.At(kHeaderBytes + kEntryBytes * (m_dev_blocks - 1 - block)).Le32(value);
    };
    for (const auto& [bad, replacement] : m_replacements.Of(dut))
        setEntry(replacement, bad & kEntryBlockMask);
    for (u32 block : {m_HeaderPhyBlockNext[dut], m_HeaderPhyBlock[dut]})
        setEntry(block, block | kEntryIsHeader);

    fields.At(kCrcOffset).Le32(0);
    fields.At(kCrcOffset).Le32(ecc::kCrc32(map));
    if (Is16Bit())
        SwapPairs(map);
}

void BBMgrDatalight_v33::BlockNumTranslate(u32 logical, u32* physical)
{
    if (logical != HeaderSlot()) {
        m_replacements.Translate(logical, physical);
        return;
    }
    std::ranges::copy(m_HeaderPhyBlock, physical);
    dbgprintf("HEADER was programmed to phical block for [0~3]: #%d, #%d, #%d, #%d\n", physical[0], physical[1],
              physical[2], physical[3]);
}

void BBMgrDatalight_v33::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, image);
    if (block != HeaderSlot() || page >= MapPages())
        return;
    for (int dut : kDuts) {
        const Bytes mapPage = m_pages.CopyOf(dut, data[0]);
        PageWriter(mapPage).Bytes(m_maps.Page(dut, page));
        ProtectMapPage(mapPage);
    }
    m_pages.Serve(mode, data);
}

BB_SCHEME(BBMgrDatalight_v33, 0xCE, "Datalight FlashFX Pro 3.3");

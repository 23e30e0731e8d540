#include "schemes/skip/VoicemateScheme.h"

#include "ecc/Hamming.h"

namespace {

constexpr u32 kFirstRunBlock = 65; ///< also holds the second management page
constexpr u32 kTableRunLength = 3;

/// Where the three skip areas behind the gap start, counted from the gap's last block.
constexpr u32 kAreaB = 1;
constexpr u32 kAreaC = kAreaB + 256;
constexpr u32 kAreaD = kAreaC + 64;

constexpr u32 kRegionBlocks = 398;
constexpr u32 kCopyBlocks = 2;              ///< each of the two runs with which a region starts
constexpr u32 kLowerArea = 2 * kCopyBlocks; ///< a region's two skip areas
constexpr u32 kUpperArea = 68;

// The management page: two halves that end in their ECC, then the bad blocks, which have none.
constexpr u32 kEntryBytes = 4;
constexpr u32 kHalfBytes = 128;
constexpr u32 kListOffset = 2 * kHalfBytes;
constexpr u32 kMaxListEntries = 200;

constexpr u32 kNoAddress = 0xFFFFFFFF;
constexpr int kImageCopy = MAX_SOCKET_NUM;
constexpr u32 kCopies = MAX_SOCKET_NUM + 1;

/// Of 128 bytes or of 4, not inverted: the column parities from bit 16 up, the line parities from bit 0.
u32 tools_calculate_ecc(ConstBytes bytes)
{
    const ecc::Hamming code = ecc::HammingOf(bytes);
    const u32 lines = bytes.size() > kEntryBytes ? code.Pairs({3, 4, 5, 6, 7, 8, 9}) : code.Pairs({3, 4});
    return code.Pairs({0, 1, 2}) << 16 | lines;
}

} // namespace

void VoicemateScheme::Initialize()
{
    m_managementPages = NewSocketPages();
    m_layout = ReadLayout();
    const u32 needed = m_layout.gapLast + kAreaD + m_layout.regions * kRegionBlocks + m_layout.topBlocks;
    if (m_dev_blocks < needed)
        Fail(Error::BadSetting, Format("Voicemate2: the layout needs a device of at least %u blocks", needed));

    ListRunsAndTables();
    LoadTables();
    SelectBlock(kFirstRunBlock, true);
    CommitSelection();
    BBMgr_Skip::Initialize();
}

u32 VoicemateScheme::RegionStart(u32 region) const
{
    return m_dev_blocks - m_layout.topBlocks - (m_layout.regions - region) * kRegionBlocks;
}

void VoicemateScheme::ListRunsAndTables()
{
    m_runs.clear();
    m_tables.clear();
    u32 block = kFirstRunBlock;
    for (u32 length : m_layout.runLengths) {
        m_runs.push_back({block, length});
        if (length >= kTableRunLength)
            m_tables.push_back({block, block + 1, block + 2});
        block += length;
    }
    for (u32 region = 0; region < m_layout.regions; ++region) {
        const u32 start = RegionStart(region);
        for (u32 n = 0; n < kCopyBlocks; ++n)
            m_tables.push_back({start + n, start + kCopyBlocks + n});
        m_tables.push_back({start + kUpperArea, start + kUpperArea + 1});
        m_runs.push_back({start, kCopyBlocks});
        m_runs.push_back({start + kCopyBlocks, kCopyBlocks});
    }
}

void VoicemateScheme::LoadTables()
{
    m_workSpace = WorkSpace(ImageOffset(1) * m_tables.size() * 2 * kCopies);
    for (const AddressTable& table : m_tables) {
        for (u32 block : {table.block, table.eccBlock})
            FetchImage(ImageOffset(block), Slot(block, kImageCopy));
    }
}

Bytes VoicemateScheme::Slot(u32 block, int copy) const
{
    const u64 blockBytes = ImageOffset(1);
    u32 slot = copy;
    for (const AddressTable& table : m_tables) {
        for (u32 held : {table.block, table.eccBlock}) {
            if (held == block)
                return Slice(m_workSpace, slot * blockBytes, blockBytes);
            slot += kCopies;
        }
    }
    return {};
}

int VoicemateScheme::BadBlocksReadNotify()
{
    if (const int stop = BBMgr_Skip::BadBlocksReadNotify())
        return stop;

    for (int dut : kDuts) {
        if (BadBlocks(dut).size() > ListCapacity() &&
            Reject(dut, "Too many bad blocks on Skt%d, the management page lists only %u", SocketOf(dut),
                   ListCapacity()))
            return 1;
        PlaceRuns(dut);
        BuildManagementPage(dut);
    }
    for (const AddressTable& table : m_tables)
        PatchTable(table);
    return 0;
}

/// Each run lies behind the one before it, except that a region's first is searched from the region's start.
void VoicemateScheme::PlaceRuns(int dut)
{
    u32 logicalEnd = 0, physicalEnd = 0;
    for (Run& run : m_runs) {
        run.physical[dut] = Assign_Dynamic_Region(dut, run.first == logicalEnd ? physicalEnd : run.first, run.length);
        logicalEnd = run.first + run.length;
        physicalEnd = run.physical[dut] + run.length;
    }
}

/// The first of `length` good blocks in a row, however far that is.
u32 VoicemateScheme::Assign_Dynamic_Region(int dut, u32 from, u32 length) const
{
    for (u32 bad : BadBlocks(dut)) {
        if (bad >= from && bad - from < length)
            from = bad + 1;
    }
    return from;
}

const VoicemateScheme::Run* VoicemateScheme::RunOf(u32 logical) const
{
    const auto run = std::ranges::find_if(
        m_runs, [logical](const Run& run) { return logical >= run.first && logical - run.first < run.length; });
    return run == m_runs.end() ? nullptr : &*run;
}

void VoicemateScheme::BlockNumTranslate(u32 logical, u32* physical)
{
    const u32 gap = m_layout.gapLast;
    const u32 regionsEnd = RegionStart(m_layout.regions);
    if (const Run* run = RunOf(logical)) {
        for (int dut : kDuts)
            physical[dut] = run->physical[dut] + (logical - run->first);
    } else if (logical == 0) {
        BlockNumTranslate(logical, physical, 0);
    } else if (logical < kFirstRunBlock) {
        TranslateInArea(logical, physical, 1, kFirstRunBlock - 1);
    } else if (logical <= gap) {
        std::fill_n(physical, MAX_SOCKET_NUM, gap);
    } else if (logical < gap + kAreaC) {
        TranslateInArea(logical, physical, gap + kAreaB, gap + kAreaC - 1);
    } else if (logical < gap + kAreaD) {
        TranslateInArea(logical, physical, gap + kAreaC, gap + kAreaD - 1);
    } else if (logical < RegionStart(0)) {
        TranslateInArea(logical, physical, gap + kAreaD, RegionStart(0) - 1);
    } else if (logical < regionsEnd) {
        TranslateInRegion(logical, physical);
    } else if (m_layout.topBlocks != 0) {
        TranslateInArea(logical, physical, regionsEnd, m_dev_blocks - 1);
    } else {
        // Only an address in a table can lie behind the device. It stays as it is.
        std::fill_n(physical, MAX_SOCKET_NUM, logical);
    }
}

void VoicemateScheme::TranslateInArea(u32 logical, u32* physical, u32 first, u32 last)
{
    BlockNumTranslate(logical, physical, first);
    for (int dut : kDuts)
        physical[dut] = std::min(physical[dut], last);
}

/// For a block behind its region's two runs. Passing the device's end is no error here.
void VoicemateScheme::TranslateInRegion(u32 logical, u32* physical) const
{
    const u32 place = (logical - RegionStart(0)) % kRegionBlocks;
    const u32 start = logical - place;
    const Run& secondCopy = *RunOf(start + kCopyBlocks);
    for (int dut : kDuts) {
        const BadBlockList& bad = BadBlocks(dut);
        if (place < kUpperArea) {
            const u32 block = bad.GoodUp(secondCopy.physical[dut] + kCopyBlocks, place - kLowerArea);
            physical[dut] = std::min(block, start + kUpperArea - 1);
        } else {
            physical[dut] = std::min(bad.Skip(logical, start + kUpperArea), start + kRegionBlocks - 1);
        }
    }
}

u32 VoicemateScheme::ListCapacity() const
{
    return std::min(kMaxListEntries, (std::max(m_mainarea_sz_bytes, kListOffset) - kListOffset) / kEntryBytes);
}

/// The blocks that the management page names in its first half.
std::vector<u32> VoicemateScheme::AreaEntries(int dut) const
{
    const BadBlockList& bad = BadBlocks(dut);
    std::vector<u32> blocks = {bad.GoodUp(1), kFirstRunBlock};
    for (const Run& run : std::span(m_runs).first(m_layout.runLengths.size())) {
        blocks.push_back(run.physical[dut]);
        if (run.length > 1)
            blocks.push_back(run.physical[dut] + run.length);
    }
    blocks.push_back(blocks.back()); // where the gap starts

    const u32 gap = m_layout.gapLast;
    for (u32 area : {gap + kAreaB, gap + kAreaC})
        blocks.insert(blocks.end(), {area, bad.GoodUp(area)});
    blocks.push_back(gap + kAreaD);
    if (m_layout.topBlocks != 0)
        blocks.insert(blocks.end(), {m_dev_blocks - m_layout.topBlocks, m_dev_blocks});
    return blocks;
}

/// Those of the second half.
std::vector<u32> VoicemateScheme::RegionEntries(int dut) const
{
    const BadBlockList& bad = BadBlocks(dut);
    std::vector<u32> blocks;
    for (u32 region = 0; region < m_layout.regions; ++region) {
        const u32 start = RegionStart(region), upper = start + kUpperArea;
        blocks.insert(blocks.end(), {RunOf(start)->physical[dut], RunOf(start + kCopyBlocks)->physical[dut], upper,
                                     bad.GoodUp(upper), bad.GoodUp(upper, 1), start + kRegionBlocks});
    }
    return blocks;
}

void VoicemateScheme::BuildManagementPage(int dut)
{
    const Bytes bytes = m_managementPages.Erased(dut);
    PageWriter page(bytes);
    const auto storeAddresses = [&](std::span<const u32> blocks) {
        for (u32 block : blocks)
            page.Be32(block * BlockDataBytes());
    };

    page.Text("Voicemate2");
    storeAddresses(AreaEntries(dut));
    page.At(kHalfBytes);
    storeAddresses(RegionEntries(dut));
    // A half's ECC is taken over its own, still erased, place too.
    for (u32 half : {0u, kHalfBytes})
        page.At(half + kHalfBytes - kEntryBytes).Be32(tools_calculate_ecc(Slice(bytes, half, kHalfBytes)));

    const BadBlockList& bad = BadBlocks(dut);
    page.At(kListOffset);
    storeAddresses({bad.begin(), std::min(bad.size(), ListCapacity())});
}

/// A table fills its block, spare areas included. An address that does not move keeps the image's ECC word.
void VoicemateScheme::PatchTable(const AddressTable& table)
{
    const Bytes original = Slot(table.block, kImageCopy);
    PerDut<Bytes> addresses, eccWords;
    for (int dut : kDuts) {
        addresses[dut] = Slot(table.block, dut);
        eccWords[dut] = Slot(table.eccBlock, dut);
        std::ranges::copy(original, addresses[dut].begin());
        std::ranges::copy(Slot(table.eccBlock, kImageCopy), eccWords[dut].begin());
    }

    for (u32 offset = 0; offset + kEntryBytes <= original.size(); offset += kEntryBytes) {
        const u32 address = PageReader(original).At(offset).Be32();
        if (address == kNoAddress)
            continue;
        const u32 block = address / BlockDataBytes();
        PerDut<u32> physical;
        BlockNumTranslate(table.target.value_or(block), physical.data());
        for (int dut : kDuts) {
            if (physical[dut] == block)
                continue;
            const Bytes word = Slice(addresses[dut], offset, kEntryBytes);
            PageWriter(word).Be32(address + (physical[dut] - block) * BlockDataBytes());
            PageWriter(eccWords[dut]).At(offset).Be32(tools_calculate_ecc(word));
        }
    }
}

void VoicemateScheme::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image)
{
    if (page == 0 && (block == 0 || block == kFirstRunBlock)) {
        m_managementPages.Serve(mode, data);
    } else if (Slot(block, kImageCopy).empty()) {
        BBMgr_Skip::PageDataGet(block, page, mode, data, image);
    } else {
        mode = DATA_MODE_SET;
        for (int dut : kDuts)
            data[dut] = Slice(Slot(block, dut), ImageOffset(0, page), m_page_sz_bytes).data();
    }
}

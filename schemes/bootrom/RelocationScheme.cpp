#include "schemes/bootrom/RelocationScheme.h"

#include "schemes/bootrom/BootRomEcc.h"

namespace {

constexpr u32 kSpareBytes = 64;
constexpr u32 kHeaderBytes = 4;
constexpr u32 kEntryBytes = 4;
/// Stands for the replacement of a bad block that itself lies in the reserve.
constexpr u16 kNotRelocated = 0xFFFF;

constexpr u32 kBchMessageBytes = 2080;
constexpr u32 kBchParityOffset = 32;

} // namespace

RelocationScheme::~RelocationScheme()
{
    dbgprintf("%s: dtor\n", m_name);
}

void RelocationScheme::Initialize()
{
    dbgprintf("%s::Initialize () m_dev_word_size = #%dByte\n", m_name, m_dev_word_size);
    BadBlockMgr::Initialize();
    if (m_spare_sz_bytes != kSpareBytes)
        Fail(Error::BadSetting, "Only Large page devices supportted by this BBM now");
    ReadSettings();

    // Always the top of the device, even when the reserve has been placed lower.
    SelectBlocks(m_dev_blocks - m_reserveBlocks, m_dev_blocks, false);
    CommitSelection();
    m_tablePages = NewSocketPages(1, "No Enough memory allocated\n");
}

void RelocationScheme::ReadReserveSize(const char* parameter)
{
    const std::optional<u32> blocks = Optional(parameter);
    if (!blocks)
        Fail(Error::BadSetting, Format("Missed Special Feature '%s'", parameter));
    if (*blocks > m_dev_blocks)
        Fail(Error::BadSetting, Format("the value of '%s' is over range!", parameter));
    m_reserveBlocks = *blocks;
    if (TableBytes() >= m_mainarea_sz_bytes)
        Fail(Error::BadSetting, "No Enough space for the BB table\n");
    dbgprintf("Number of Reserved blocks=#%d\n", m_reserveBlocks);
}

u32 RelocationScheme::TableBytes() const
{
    return kHeaderBytes + kEntryBytes * m_reserveBlocks;
}

int RelocationScheme::BadBlocksReadNotify()
{
    if (const int stop = BadBlockMgr::BadBlocksReadNotify())
        return stop;
    int stop = 0;
    for (int dut : kDuts) {
        stop |= PlaceReplacements(dut);
        WriteTable(dut);
    }
    return stop;
}

std::optional<u32> RelocationScheme::ReplacementOf(const BadBlockList& bad, u32 rank) const
{
    return m_reserveTop == 0 ? std::nullopt : bad.GoodDown(m_reserveTop - 1, rank);
}

int RelocationScheme::PlaceReplacements(int dut)
{
    const BadBlockList& bad = BadBlocks(dut);
    m_replacements.Clear(dut);
    if (bad.size() > m_reserveBlocks)
        return Reject(dut, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n", bad.size(), SocketOf(dut),
                      m_reserveBlocks);
    if (!bad.empty() && !ReplacementOf(bad, bad.size() - 1))
        return Reject(dut, "Fewer than %u good blocks below block %u on Skt%d", bad.size(), m_reserveTop,
                      SocketOf(dut));

    for (u32 rank = 0; rank < bad.size(); ++rank)
        m_replacements.Add(dut, bad[rank], *ReplacementOf(bad, rank));
    return 0;
}

void RelocationScheme::WriteTable(int dut)
{
    // This wraps when the top lies below the reserve's size, and then no block counts as part of the reserve.
    const u32 reserveStart = m_reserveTop - m_reserveBlocks;
    const Bytes table = m_tablePages.Erased(dut).first(TableBytes());
    PageWriter fields(table);
    fields.Text("NR").Le16(m_replacements.Of(dut).size());
    for (const auto& [bad, replacement] : m_replacements.Of(dut))
        fields.Le16(bad).Le16(bad >= reserveStart ? kNotRelocated : replacement);
    if (Is16Bit())
        SwapPairs(table);
}

void RelocationScheme::BlockNumTranslate(u32 logical, u32* physical)
{
    m_replacements.Translate(logical, physical);
    for (int dut : kDuts)
        if (physical[dut] >= m_dev_blocks && IsActive(dut))
            Fail(Error::OutOfRange);
}

void RelocationScheme::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image)
{
    if (block >= NumBlocksProgGet() || page >= m_pages_per_blk)
        Fail(Error::OutOfRange);
    BadBlockMgr::PageDataGet(block, page, mode, data, image);
    if (block != 0 || page != m_pages_per_blk - 1)
        return;

    const ConstBytes behindTable = ConstBytes(data[0], m_page_sz_bytes).subspan(TableBytes());
    for (int dut : kDuts) {
        PageWriter(m_tablePages.Page(dut)).At(TableBytes()).Bytes(behindTable);
        ProtectTablePage(m_tablePages.Page(dut));
    }
    m_tablePages.Serve(mode, data);
}

void RelocationScheme::RequireRoomForBch() const
{
    if (m_page_sz_bytes < kBchMessageBytes)
        Fail(Error::BadSetting, "The BCH code of the BB table needs pages of at least 2080 bytes");
}

void RelocationScheme::StoreBchParity(Bytes page) const
{
    auto parity = CalBootRomEcc(page.first<kBchMessageBytes>());
    std::ranges::reverse(parity);
    if (Is16Bit())
        SwapPairs(parity);
    PageWriter(page).At(m_mainarea_sz_bytes + kBchParityOffset).Bytes(parity);
}

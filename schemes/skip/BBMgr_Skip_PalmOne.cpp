#include "ecc/Crc.h"
#include "schemes/skip/ListPageScheme.h"

namespace {

/// Replaces page 15 of block 0 by a list of bad blocks between two tags, with a CRC in the spare area. Two of blocks 0
/// to 3 must be good.
class BBMgr_Skip_PalmOne : public ListPageScheme {
public:
    using ListPageScheme::ListPageScheme;
    ~BBMgr_Skip_PalmOne() override { dbgprintf("BBMgr_Skip_PalmOne: dtor\n"); }

    void Initialize() override;
    int BadBlocksReadNotify() override;

private:
    static constexpr u32 kTablePage = 15;
    static constexpr u32 kFieldBytes = 4;
    static constexpr u32 kFixedFields = 3; ///< the two tags and the count

    bool IsListPage(u32 block, u32 page) override { return block == 0 && page == kTablePage; }
    u32 ListCapacity() const override { return m_mainarea_sz_bytes / kFieldBytes - kFixedFields; }
    void WriteListPage(Bytes page, Blocks bad) const override;

    bool HasLargePages() const { return m_mainarea_sz_bytes == 2048; }
};

constexpr u32 kStartTag = 0xBAADFACE;
constexpr u32 kEndTag = 0xCAFEDEAF;
constexpr u32 kEarlyBlocks = 4;
constexpr u32 kMaxEarlyBadBlocks = 2;

/// The target shifts the data through its register without the four zero bytes that would finish a CRC. So the last
/// four bytes are not divided, only added.
u32 calc_crc(ConstBytes data)
{
    constexpr ecc::Crc kCrc{32, 0x04C11DB7, ecc::BitOrder::MsbFirst, 0xFFFFFFFF, 0xFFFFFFFF};
    PageReader reader(data);
    const u32 head = kCrc(reader.Bytes(data.size() - sizeof(u32)));
    return head ^ reader.Be32();
}

void BBMgr_Skip_PalmOne::Initialize()
{
    // This comes too late for the scan: StdNand has asked for the offset by now, and goes by its own.
    constexpr u32 kSmallPageMark = 5;
    m_bb_mark_offset = HasLargePages() ? 0 : kSmallPageMark;
    ListPageScheme::Initialize();
}

int BBMgr_Skip_PalmOne::BadBlocksReadNotify()
{
    const int stop = ListPageScheme::BadBlocksReadNotify();
    // Each bad block beyond the limit is reported, and the host's answer is not used.
    for (int dut : kDuts) {
        for (u32 early = BadBlocks(dut).CountBelow(kEarlyBlocks); early > kMaxEarlyBadBlocks; --early)
            Reject(dut, "Too many early bad blocks on Skt%d", SocketOf(dut));
    }
    return stop;
}

void BBMgr_Skip_PalmOne::WriteListPage(Bytes page, Blocks bad) const
{
    PageWriter table(page);
    table.Le32(kStartTag).Le32(bad.size());
    for (u32 block : bad)
        table.Le32(static_cast<u16>(block));
    table.Le32(kEndTag);
    // A large page keeps its first spare byte for the bad-block mark.
    table.At(m_mainarea_sz_bytes + (HasLargePages() ? 1 : 0)).Le32(calc_crc(page.first(m_mainarea_sz_bytes)));
}

} // namespace

BB_SCHEME(BBMgr_Skip_PalmOne, 0x27, "Skip PalmOne");

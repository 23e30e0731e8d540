#include "ecc/Crc.h"
#include "schemes/skip/ListPageScheme.h"

namespace {

constexpr u32 kSignature = 0xBB1A2342;
constexpr u32 kSpareSignature = 0x78987453;

constexpr u32 kCrcOffset = 4;
constexpr u32 kCountOffset = 8;
constexpr u32 kListOffset = 10;
constexpr u32 kDataBytes = 2048;
constexpr u32 kCheckValueOffset = 2052;
constexpr u32 kUsedBytes = 2060;

/// Replaces the last page of block 0 by the file system's bad-block page.
class BBMgr_Skip_HCC_EFFS : public ListPageScheme {
public:
    using ListPageScheme::ListPageScheme;
    ~BBMgr_Skip_HCC_EFFS() override { dbgprintf("BBMgr_Skip_HCC_EFFS: dtor\n"); }

    void Initialize() override;

private:
    bool IsListPage(u32 block, u32 page) override { return block == 0 && page == m_pages_per_blk - 1; }
    u32 ListCapacity() const override { return (kDataBytes - kListOffset) / sizeof(u16); }
    void WriteListPage(Bytes page, Blocks bad) const override;
};

constexpr ecc::Crc kListCrc{32, 0x00011021, ecc::BitOrder::LsbFirst, /*start*/ 1, /*finalXor*/ 0};

/// The XOR of (n + 1) * 0xFFFF over all set bits n, counted from the low bit of the first byte.
u32 SpareCheckValue(ConstBytes data)
{
    u32 value = 0;
    for (u32 n = 0; n < data.size() * 8; ++n) {
        if (data[n / 8] >> n % 8 & 1)
            value ^= (n + 1) * 0xFFFF;
    }
    return value;
}

void BBMgr_Skip_HCC_EFFS::Initialize()
{
    ListPageScheme::Initialize();
    if (m_mainarea_sz_bytes != kDataBytes || m_page_bytes < kUsedBytes)
        Fail(Error::BadSetting, "This BBM needs pages of 2048 data bytes and at least 12 spare bytes");
}

void BBMgr_Skip_HCC_EFFS::WriteListPage(Bytes page, Blocks bad) const
{
    const ConstBytes data = page.first(kDataBytes);
    PageWriter table(page);
    table.Le32(kSignature).At(kCountOffset).Le16(bad.size());
    for (u32 block : bad)
        table.Le16(block);
    // The check value covers the CRC.
    table.At(kCrcOffset).Le32(kListCrc(data.subspan(kCountOffset)));
    table.At(kCheckValueOffset).Le32(SpareCheckValue(data)).Le32(kSpareSignature);
}

} // namespace

BB_SCHEME(BBMgr_Skip_HCC_EFFS, 0xA6, "Skip HCC EFFS");

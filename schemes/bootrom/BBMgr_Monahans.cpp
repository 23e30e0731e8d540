#include "schemes/bootrom/BBMgr_Monahans.h"

#include "schemes/bootrom/SectorCodes.h"

namespace {

/// The last pages of block 0 are set aside for tables. The first table stands in the very last.
constexpr u32 kTablePages = 24;
constexpr u32 kMaxMainBytesWithEcc = 2048;

} // namespace

void BBMgr_Monahans::ReadSettings()
{
    ReadReserveSize("MON: Number of Reserved blocks");
    m_updateEcc = Optional(m_spec_func_spare_area_type, 0) != 0;
    if (m_updateEcc) {
        dbgprintf("Need to Update ECC field\n");
        RequireRoomForEcc();
    }
    m_forceFF = Optional("MON: Force filling FF to reserved bad block tables") == 1u;
    m_reserveTop = Optional("MON: Next Block of Reserved Area", m_dev_blocks);
}

void BBMgr_Monahans::RequireRoomForEcc() const
{
    if (m_mainarea_sz_bytes > kMaxMainBytesWithEcc)
        Fail(Error::BadSetting, "The ECC of the BB table does not fit the spare area of pages above 2048 bytes");
}

void BBMgr_Monahans::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image)
{
    RelocationScheme::PageDataGet(block, page, mode, data, image);
    if (m_forceFF && block == 0 && page + kTablePages >= m_pages_per_blk && page != m_pages_per_blk - 1)
        ServeAll(mode, data, nullptr);
}

void BBMgr_Monahans::ProtectTablePage(Bytes page) const
{
    if (m_updateEcc)
        StoreEcc(page);
}

void BBMgr_Monahans::StoreEcc(Bytes page) const
{
    StoreMonahansEcc(page, m_mainarea_sz_bytes, m_dev_word_size);
}

void BBMgr_Monahans::EraseOnChipEccBytes(Bytes page) const
{
    // Each sector has 16 spare bytes: the user's half, then the device's.
    constexpr u32 kHalf = 8;
    PageWriter spare(page);
    spare.At(m_mainarea_sz_bytes);
    for (u32 sector = 0; sector < m_mainarea_sz_bytes / kSectorBytes; ++sector)
        spare.Skip(kHalf).Fill(kErased, kHalf);
}

BB_SCHEME(BBMgr_Monahans, 0x6C, "Monahans BBM");

#include "schemes/skip/ZoneScheme.h"

void ZoneScheme::Initialize()
{
    if (Zones() == 0)
        Fail(Error::BadSetting, "Device does not contain the correct number of blocks for this method");
    BBMgr_Skip::Initialize();
}

void ZoneScheme::BlockNumTranslate(u32 logical, u32* physical)
{
    const u32 zone = logical < m_leadingBlocks ? 0 : (logical - m_leadingBlocks) / kLogicalZoneBlocks;
    const u32 unshifted = zone == 0 ? logical : logical - m_leadingBlocks + zone * kZoneReserve;
    BlockNumTranslate_Skip(unshifted, physical, zone * kZoneBlocks);
}

u32 ZoneScheme::NumBlocksProgGet()
{
    return std::min(m_img_blocks, m_dev_blocks - Zones() * kZoneReserve + m_leadingBlocks);
}

int ZoneScheme::BadBlocksReadNotify()
{
    if (const int stop = BBMgr_Skip::BadBlocksReadNotify())
        return stop;

    int stop = 0;
    for (int dut : kDuts)
        stop |= JudgeZones(dut);
    return stop;
}

int ZoneScheme::JudgeZones(int dut)
{
    for (u32 zone = 0; zone < Zones(); ++zone) {
        const u32 bad = BadBlocks(dut).CountBetween(zone * kZoneBlocks, (zone + 1) * kZoneBlocks - 1);
        if (bad > MaxBadBlocksOfZone(zone))
            return Reject(dut, "Too many bad blocks in DUT%d (Zone %d: %d blks)", dut + 1, zone, bad);
    }
    return 0;
}

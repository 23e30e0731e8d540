/*
 * Builds the module's tables for a device type by copying those of the served device and
 * overwriting what the description changes. The constructor's steps have a fixed order, and the
 * description's own adjustment comes last so that it can override the others. Definition hands out
 * pointers to the result, and ChipType reads the address cycles from the same finished tables, so
 * that module and chip agree on them.
 */
#include "sim/ModuleTables.h"

#include <algorithm>
#include <stdexcept>

namespace sim {
namespace {

// Two row cycles carry 16 bits, enough for rows 0 to 0xFFFF.
constexpr u32 kRowsInTwoCycles = 0x10000;
constexpr u32 kDieCountShift = 8;

} // namespace

ModuleTables::ModuleTables(const DeviceDescription& device)
    : m_device(device), m_parms(*ServedDevice().parms), m_params(*ServedDevice().params)
{
    DescribeGeometry();
    for (DeviceFlag flag : device.flags)
        m_parms.Set(flag);
    if (const auto& adapter = device.adapter) {
        m_parms.adapter = adapter->code;
        m_params.we = adapter->we;
        m_params.re = adapter->re;
        m_params.ale = adapter->ale;
        m_params.cle = adapter->cle;
        m_params.ce = adapter->ce;
    }
    // After the adapter, because the first die's ce replaces the adapter's.
    DescribeDies();
    DescribeOtp();
    if (device.adjust)
        device.adjust(m_parms, m_params);
}

void ModuleTables::DescribeGeometry()
{
    const Geometry& geometry = m_device.geometry;
    StdNandParams& params = m_params.geometry;
    params.deviceBlocks = geometry.blocks;
    params.imageBlocks = m_device.ImageBlocks();
    params.pagesPerBlock = geometry.pagesPerBlock;
    params.maxBadBlocks = geometry.maxBad;
    params.mainWords = geometry.mainWords;
    params.spareWords = geometry.spareWords;
    // With large pages, 1024 blocks of 64 pages make exactly 0x10000 rows and style 2; 2048 blocks
    // make 0x20000 rows and style 3.
    params.aleStyle =
        (geometry.HasLargePages() ? 2 : 0) + (geometry.blocks * geometry.pagesPerBlock > kRowsInTwoCycles);

    m_parms.busBits = static_cast<u8>(geometry.busBits);
    m_parms.sectors = geometry.blocks;
    m_parms.deviceBytes = geometry.blocks * geometry.BlockBytes();
    if (!geometry.HasLargePages()) {
        m_parms.flags[0] &= ~static_cast<u32>(DeviceFlag::LargePageRead);
        m_parms.markSetting = 0;
    }

    const u32 blockWords = geometry.BlockBytes() / geometry.WordBytes();
    // Word addresses, the last one included: blocks of 0x4000 words give 0 to 0x3FFF, then 0x4000
    // to 0x7FFF.
    for (u32 block = 0; block < geometry.blocks; ++block)
        m_sectors.push_back({block * blockWords, (block + 1) * blockWords - 1});
}

void ModuleTables::DescribeDies()
{
    if (m_device.dies.empty())
        return;
    u32 first = 0;
    for (const DieDescription& die : m_device.dies) {
        m_dies.push_back({die.deviceId, die.ce, first, first + die.blocks - 1, {}});
        first += die.blocks;
    }
    if (first != m_device.geometry.blocks)
        throw std::invalid_argument("the dies' blocks do not add up to the device's");
    // The count less one is stored from bit 8 up, so two dies add 0x100.
    m_parms.flags[2] |= static_cast<u32>(m_dies.size() - 1) << kDieCountShift;
    m_parms.deviceId = m_device.dies[0].deviceId;
    m_params.ce = m_device.dies[0].ce;
}

void ModuleTables::DescribeOtp()
{
    const OtpCommands& otp = m_device.otp;
    // The table has room for a fixed number of commands, and the copy below does not check it.
    if (otp.entry.size() > std::size(m_otp.entryCommands))
        throw std::invalid_argument("too many OTP entry commands");
    m_otp.sectorCount = static_cast<s32>(m_device.otpSectors.size());
    // Points into this object's own copy of the description, so it lasts as long as the object.
    m_otp.sectors = m_device.otpSectors.data();
    m_otp.entryCommandCount = static_cast<u8>(otp.entry.size());
    std::ranges::copy(otp.entry, m_otp.entryCommands);
    m_otp.flags = (otp.readConfirm ? NAND_OTP_Info::kSendReadConfirm : 0) |
                  (otp.programConfirm ? NAND_OTP_Info::kSendProgramConfirm : 0);
    // A missing command is stored as 0; the flags tell it from a command that is 0.
    m_otp.readConfirm = otp.readConfirm.value_or(0);
    m_otp.programConfirm = otp.programConfirm.value_or(0);
}

DeviceDefinition ModuleTables::Definition()
{
    return {.parms = &m_parms,
            .pins = ServedDevice().pins,
            .sectors = m_sectors.data(),
            .params = &m_params,
            .otp = m_otp.sectorCount > 0 ? &m_otp : nullptr,
            .dies = m_dies.empty() ? nullptr : m_dies.data(),
            .marksIn8BitStyle = m_device.marksIn8BitStyle};
}

QLAlgorithm* ModuleTables::CreateAlgorithm()
{
    const DeviceDescription& device = m_device;
    // The extra IDs shape only the chip, and OTP commands reach the module only along with OTP
    // sectors, so neither is tested here.
    const bool served = device.geometry == Geometry{} && !device.imageBlocks && device.flags.empty() &&
                        !device.adapter && device.dies.empty() && device.otpSectors.empty() &&
                        !device.marksIn8BitStyle && !device.adjust;
    return served ? AlgoCreate() : AlgoCreateFor(Definition());
}

Chip ModuleTables::ChipType() const
{
    // Taken from the table and not from the geometry, so that an adjusted style changes the chip
    // too. Style 3, for example, gives two column and three row cycles.
    const u32 style = m_params.geometry.aleStyle;
    const std::vector<DieDescription> oneDie = {{m_parms.deviceId, m_params.ce, m_device.geometry.blocks}};
    return {.geometry = m_device.geometry,
            .confirmsReads = m_parms.Has(DeviceFlag::LargePageRead),
            .columnCycles = style < 2 ? 1u : 2u,
            .rowCycles = style == 0 || style == 2 || style == 4 ? 2u : 3u,
            .readyBit = static_cast<u8>(m_parms.Has(DeviceFlag::OwnReadyBit) ? 1 << m_parms.ReadyBitNumber() : 0x40),
            .manufacturerId = m_parms.manufacturerId,
            .extraIds = m_device.extraIds,
            .dies = m_device.dies.empty() ? oneDie : m_device.dies,
            .rowsCountFromDie = m_parms.Has(DeviceFlag::SubtractStartBlock),
            .otp = m_device.otp};
}

} // namespace sim

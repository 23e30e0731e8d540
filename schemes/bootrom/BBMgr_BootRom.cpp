#include "schemes/bootrom/RelocationScheme.h"

namespace {

/// The relocation table under the "RBA area" parameters, always with its BCH parity. The reserve can be used from
/// either end.
class BBMgr_BootRom : public RelocationScheme {
public:
    explicit BBMgr_BootRom(const BB_SCHEME_PARAMS& params) : RelocationScheme(params, "BBMgr_BootRom") {}

private:
    void ReadSettings() override;
    std::optional<u32> ReplacementOf(const BadBlockList& bad, u32 rank) const override;
    void ProtectTablePage(Bytes page) const override { StoreBchParity(page); }

    u32 m_reserveStart = 0;
    bool m_downward = true;
};

void BBMgr_BootRom::ReadSettings()
{
    constexpr u32 kDownward = 1;
    constexpr u32 kDefaultReservePercent = 2;

    ReadReserveSize(m_spec_func_RBA_size);
    RequireRoomForBch();
    m_downward = Optional("Reserved block direction", kDownward) == kDownward;

    // The default start takes no notice of the reserve's size.
    const std::optional<u32> start = Optional(m_spec_func_RBA_start);
    m_reserveStart = start.value_or(m_dev_blocks - m_dev_blocks * kDefaultReservePercent / 100);
    m_reserveTop = start && *start < m_dev_blocks - m_reserveBlocks ? *start + m_reserveBlocks : m_dev_blocks;
}

std::optional<u32> BBMgr_BootRom::ReplacementOf(const BadBlockList& bad, u32 rank) const
{
    return m_downward ? RelocationScheme::ReplacementOf(bad, rank) : bad.GoodUp(m_reserveStart, rank);
}

} // namespace

BB_SCHEME(BBMgr_BootRom, 0xE1, "Boot Rom");

#include "schemes/replacement/Gbbm22Scheme.h"

Gbbm22Scheme::Gbbm22Scheme(const BB_SCHEME_PARAMS& params, const Variant& variant)
    : XsrScheme(params, {.lowPcbs = 4,
                         .topPcbs = 2,
                         .lockedHeaderNames = variant.lockedHeaderNames,
                         .lastKind = variant.lastKind,
                         .widePage = WidePage::Doubled,
                         .mapSectors = variant.mapSectors,
                         .bootBlocks = variant.bootBlocks}),
      m_variant(variant)
{}

std::optional<Gbbm22Scheme::PartitionEntry> Gbbm22Scheme::ReadPartition(u32 number, bool required) const
{
    PartitionEntry entry;
    const auto read = [&](const std::string& name, u32& field) {
        const std::optional<u32> value = required ? Required(name.c_str()) : Optional(name.c_str());
        field = value.value_or(0);
        return value.has_value();
    };
    if (read(Format("Partition %d ID", number), entry.id) &&
        read(Format("Partition %d Attribute", number), entry.attribute) &&
        read(Format("Partition %d Start", number), entry.start) &&
        read(Format("Partition %d Length", number), entry.length))
        return entry;
    return std::nullopt;
}

void Gbbm22Scheme::ReadPartitions(u32 count)
{
    if (count > kMaxPartitions)
        Fail(Error::BadSetting, Format("The partition table holds at most %d entries", kMaxPartitions));
    m_partitions.clear();
    for (u32 number = 1; number <= count; ++number)
        m_partitions.push_back(*ReadPartition(number, true));
}

void Gbbm22Scheme::ReadPartitionsWhilePresent()
{
    m_partitions.clear();
    for (u32 count = 0; count < kMaxPartitions; ++count) {
        const auto entry = ReadPartition(count + 1, false);
        if (!entry) {
            const PartitionEntry last = count ? m_partitions.back() : PartitionEntry{};
            Log("Partition info number is %d \n", count);
            Log("Last partition info = %d, ID = %4X, Attribute = %4X, Start = %4X, m_Length = %4X, \n", count, last.id,
                last.attribute, last.start, last.length);
            return;
        }
        m_partitions.push_back(*entry);
    }
}

void Gbbm22Scheme::SelectPcbsAndCommit() const
{
    SelectPcbs(m_usRBAStartNo);
    SelectPcbs(m_dataBlocks);
    CommitSelection();
}

int Gbbm22Scheme::PCBBufferGenerate()
{
    const bool inBytes =
        m_variant.tableMayCountBytes && !m_partitions.empty() && Required("Partition Table Format start size");
    m_unitsPerBlock = inBytes ? m_pages_per_blk * m_mainarea_sz_bytes : 1;
    return XsrScheme::PCBBufferGenerate();
}

int Gbbm22Scheme::CalculateReplacementBlks()
{
    const int result = XsrScheme::CalculateReplacementBlks();
    for (int dut : kDuts)
        dbgprintf(" m_first_UPCB_blk[%d] = %d m_first_LPCB_blk[%d] = %d\n", dut, m_pcbBlocks[dut][FirstUpcb()], dut,
                  m_pcbBlocks[dut][Lpcb()]);
    return result;
}

void Gbbm22Scheme::WriteStructure(int dut, Kind kind, Bytes main) const
{
    if (kind != kPartitions)
        return XsrScheme::WriteStructure(dut, kind, main);
    PageWriter table(main);
    table.Text("XSRPARTI").Le32(m_variant.tableVersion).Le32(m_partitions.size());
    for (const PartitionEntry& entry : m_partitions)
        table.Le32(entry.id)
            .Le32(entry.attribute)
            .Le32(entry.start / m_unitsPerBlock)
            .Le32(entry.length / m_unitsPerBlock);
}

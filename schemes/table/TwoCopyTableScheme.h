#pragma once

#include "schemes/table/TablePartitionScheme.h"

/// Writes a "BBT" table into the two highest good blocks, as the device's last two logical blocks. Each copy is a
/// header page and a page of two-bit entries, with a check word for every 256 bytes.
///
/// A scheme's Initialize calls this class's, makes its own selection and ends with ReserveTables.
class TwoCopyTableScheme : public TablePartitionScheme {
public:
    /// Error 553 unless the device has 8-bit pages of 2048 bytes, and one of them holds an entry for every block.
    explicit TwoCopyTableScheme(const BB_SCHEME_PARAMS& params);

    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image) override;

    /// Writes a little-endian check word for every 256 bytes of the data.
    static void NAND_m_Ecc1Calculate(ConstBytes data, Bytes out);

protected:
    static constexpr u32 kCopies = 2;

    /// Selects the table blocks, commits, and takes the work space for the tables' pages.
    void ReserveTables();
    /// Maps the socket's image blocks; by default those of the partitions. The table blocks are mapped over them.
    virtual void MapImage(int dut) { MapPartitions(dut); }

private:
    void MapBlocks() override;
    void BuildCopy(int dut, u32 copy) const;
    Bytes TablePage(int dut, u32 copy, u32 page) const;

    Bytes m_workSpace;
};

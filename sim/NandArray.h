#pragma once

#include "sim/Chip.h"
#include "sim/PageMemory.h"

#include <map>
#include <string>

namespace sim {

/// The cells of a device and their defects. Addresses are physical; one outside the device throws std::out_of_range.
/// A page is its main and spare bytes, a 16-bit word high byte first.
class NandArray {
public:
    explicit NandArray(const Geometry& geometry);

    // Looking in, and preparing, behind the back of the bus

    /// What the cells hold; flips show on the bus only. Valid until the page changes.
    std::span<const u8> Page(u32 block, u32 page) const { return *Cells(block, page); }
    bool IsErased(u32 block, u32 page) const { return Cells(block, page) == m_erased; }
    bool IsErased(u32 block) const;
    bool IsBad(u32 block) const { return m_blocks.at(block).bad; }
    /// "BLOCK PAGE CRC32" and a line feed for each page of a good block that is not erased.
    std::string Listing() const;
    /// `count` bytes of the OTP area, which is addressed like the array, from the start of a page on.
    std::vector<u8> Otp(u32 block, u32 page, std::size_t count) const;

    /// Replaces a page; what `bytes` leaves over is erased. A bad block stays all zeros.
    void SetPage(u32 block, u32 page, std::span<const u8> bytes);
    void MakeBad(u32 block) { m_blocks.at(block).bad = true; }
    void Plant(const Mark& mark);
    void Plant(const Fault& fault);

    // What the dies do. False: the status reports failure.

    SharedPage Read(u32 block, u32 page) const;
    bool Program(u32 block, u32 page, std::span<const u8> bytes);
    bool Erase(u32 block);
    bool Hangs(u32 block, u32 page) const { return Has(Fault::Hang, block, page); }
    std::vector<u8> ReadOtp(u64 offset, std::size_t count) const;
    void ProgramOtp(u64 offset, std::span<const u8> bytes);

private:
    struct Block {
        bool bad = false;
        std::vector<SharedPage> pages; ///< none while the block is erased
        std::vector<Fault> faults;
    };

    const SharedPage& Cells(u32 block, u32 page) const;
    void Store(u32 block, u32 page, std::span<const u8> bytes);
    bool Has(Fault::Kind kind, u32 block, u32 page) const;

    Geometry m_geometry;
    SharedPage m_erased;
    SharedPage m_zeros;
    std::vector<Block> m_blocks;
    std::map<u64, std::vector<u8>> m_otpPages;
};

} // namespace sim

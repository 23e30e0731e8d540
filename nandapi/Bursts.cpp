// Page data moved by the processor, one bus cycle a word. These loops set the pace of the direct paths: they work on
// copies of the register addresses, which the compiler can keep in registers.

#include "nandapi/NANDHardwareAPI.h"

#include <bit>

using platform::Reg16;

namespace {

constexpr int kErrorCountShift = 24;

template <typename Word>
[[gnu::always_inline]] inline u16 WordAt(const u8* data, u32 index)
{
    // The index counts words, so a 16-bit word starts at twice that offset. The bytes 0x12, 0x34
    // at index 0 give 0x1234.
    if constexpr (sizeof(Word) == 1)
        return data[index];
    else
        return data[2 * index] << 8 | data[2 * index + 1];
}

template <typename Word>
[[gnu::always_inline]] inline void WriteBurst(Reg16 port, const u8* data, u32 count)
{
    // The port address never advances: every write is a new bus cycle to the same place.
    for (u32 i = 0; i < count; ++i)
        port.Write(WordAt<Word>(data, i));
}

template <typename Word>
[[gnu::always_inline]] inline u16 CompareBurst(Reg16 compareValue, Reg16 port, const u8* expected, u32 count)
{
    u16 differing = 0;
    for (u32 i = 0; i < count; ++i) {
        // The compare value has to be in place before the read, because the read cycle itself
        // makes the comparison and returns a bit for each DUT that differs.
        compareValue.Write(WordAt<Word>(expected, i));
        // The bits add up over the whole burst with no early exit. A count of 0 returns 0, which
        // means no difference.
        differing |= port.Read();
    }
    return differing;
}

} // namespace

void NANDHardwareAPI::DataWriteBuff8(const u8* data, u32 count)
{
    WriteBurst<u8>(m_GangSktPort_p, data, count);
}

void NANDHardwareAPI::DataWriteBuff16(const u8* data, u32 count)
{
    WriteBurst<u16>(m_GangSktPort_p, data, count);
}

u16 NANDHardwareAPI::DataCompareBuff8(const u8* expected, u32 count)
{
    return CompareBurst<u8>(m_CompareData_p, m_GangSktPort_p, expected, count);
}

u16 NANDHardwareAPI::DataCompareBuff16(const u8* expected, u32 count)
{
    return CompareBurst<u16>(m_CompareData_p, m_GangSktPort_p, expected, count);
}

// Spends one compare cycle on each word and looks at single DUTs only where one differs, so good
// pages run at nearly the plain burst's pace.
template <typename Word>
u16 NANDHardwareAPI::CountingCompare(const u8* expected, u32 count, int allowed, u32* first)
{
    const Reg16 compareValue = m_CompareData_p, port = m_GangSktPort_p;
    PerDut<int> errors = {};
    // A negative limit fails all DUTs from the start. The mask below then hides every difference,
    // and `first` is never written.
    u16 failed = allowed < 0 ? kAllDuts : 0;
    for (u32 i = 0; i < count; ++i) {
        const u16 word = WordAt<Word>(expected, i);
        compareValue.Write(word);
        // A DUT over the limit drops out here, so its count stops and its entry in `first` is
        // written once.
        const u16 differing = port.Read() & ~failed;
        if (differing == 0)
            continue;
        for (int dut : kDuts) {
            if (!(differing & DutBit(dut)))
                continue;
            // ReadBack holds the word of the last read cycle, so this must happen before the next
            // one. The cast leaves out the upper byte on 8-bit devices. Expected 0xF0 against 0xF3
            // adds 2 errors.
            errors[dut] += std::popcount(static_cast<Word>(word ^ ReadBack(dut)));
            if (errors[dut] <= allowed)
                continue;
            failed |= DutBit(dut);
            // The index takes the low 24 bits and the count the top 8: crossing the limit at index
            // 5 with 3 errors stores 0x03000005.
            if (first)
                first[dut] = i | static_cast<u32>(errors[dut]) << kErrorCountShift;
        }
    }
    return failed;
}

u16 NANDHardwareAPI::DataCompareBuff8(const u8* expected, u32 count, int allowed, u32* first)
{
    return CountingCompare<u8>(expected, count, allowed, first);
}

u16 NANDHardwareAPI::DataCompareBuff16(const u8* expected, u32 count, int allowed, u32* first)
{
    return CountingCompare<u16>(expected, count, allowed, first);
}

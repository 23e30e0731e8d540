// The tests that an accelerated FPGA has to pass before it is trusted with a device.

#include "host/HostBuffer.h"
#include "host/LM_Phapi.h"
#include "nandapi/NANDHardwareAPI.h"
#include "nandapi/Registers.h"

#include <cstdlib>

using namespace fpga;
using platform::Reg16;

namespace {

constexpr int kRegisterRounds = 1000;
constexpr u32 kCountingRounds = 1000;
constexpr u32 kPatternRounds = 100;
constexpr u32 kBramWords = kBramBytes / 4;
constexpr u32 kAddressRamWords = 2 * kAddressSetBytes / 4;

/// Moves on with every round, so that no two runs write the same values.
std::array<u16, 11> s_testValues = {0x1234, 0x0000, 0xFFFF, 0x5555, 0xAA55, 0x55AA,
                                    0x00FF, 0xFF00, 0xABCD, 0xDEAD, 0xBEEF};

constexpr std::array<u32, 8> kPattern = {0x12345678, 0x00000000, 0xFFFFFFFF, 0x55555555,
                                         0xAAAAAAAA, 0x55AA55AA, 0x00FF00FF, 0xFF00FF00};

struct TestedRegister {
    Reg16 reg;
    u16 bits = 0xFFFF; ///< those that read back
    u16 saved = 0;
};

/// The position, from 1, of the last register that does not keep its value; 0 if all do.
int TryValues(std::span<const TestedRegister> registers, const u16* values)
{
    for (std::size_t i = 0; i < registers.size(); ++i)
        registers[i].reg.Write(values[i]);
    int code = 0;
    for (std::size_t i = 0; i < registers.size(); ++i)
        if ((registers[i].reg.Read() ^ values[i]) & registers[i].bits)
            code = static_cast<int>(i) + 1;
    return code;
}

/// A block RAM under test; one of no words is absent. `wordAt` gives the contents by index.
struct Ram {
    BoardAddress base;
    u32 words;
    int countingCode; ///< what the error says when the counting pass fails here
    int patternCode;

    void Fill(auto wordAt) const
    {
        const Ram ram = *this;
        for (u32 k = 0; k < ram.words; ++k)
            platform::Write32(ram.base + 4 * k, wordAt(k));
    }

    bool Holds(auto wordAt) const
    {
        const Ram ram = *this;
        for (u32 k = 0; k < ram.words; ++k)
            if (platform::Read32(ram.base + 4 * k) != wordAt(k))
                return false;
        return true;
    }

    bool KeepsMultiplesOf(u32 step) const
    {
        const auto multiple = [step](u32 k) { return k * step; };
        Fill(multiple);
        return Holds(multiple);
    }
};

int CountingPass(const Ram& first, const Ram& second)
{
    int code = 0;
    for (u32 round = 0; round < kCountingRounds && code == 0; ++round) {
        if (!first.KeepsMultiplesOf(round))
            code = first.countingCode;
        if (!second.KeepsMultiplesOf(round + 1))
            code = second.countingCode;
    }
    return code;
}

/// Writes all three RAMs before it reads any, which also finds one that shows through in another.
int PatternPass(const Ram& first, const Ram& addresses, const Ram& second, const HostArray<u32>& pattern)
{
    const auto lower = [words = pattern.data()](u32 k) { return words[k]; };
    const auto upper = [words = pattern.data() + kBramWords](u32 k) { return words[k]; };
    int code = 0;
    for (u32 round = 0; round < kPatternRounds && code == 0; ++round) {
        first.Fill(lower);
        addresses.Fill(lower);
        second.Fill(upper);
        if (!first.Holds(lower))
            code = first.patternCode;
        if (!addresses.Holds(lower))
            code = addresses.patternCode;
        if (!second.Holds(upper))
            code = second.patternCode;
        for (u32 k = 0; k < 2 * kBramWords; ++k)
            pattern[k] += std::rand();
    }
    return code;
}

} // namespace

void NANDHardwareAPI::FPGARegisterTest()
{
    dbgprintf("FPGARegisterTest\n");
    TestedRegister registers[] = {{m_CompareData_p},
                                  {m_DutAddrReg_p[0]},
                                  {m_DutAddrReg_p[1]},
                                  {m_DutAddrReg_p[2]},
                                  {m_DutAddrReg_p[3]},
                                  {m_DutSelectReg_p},
                                  {Reg16{m_PinCtrl9Reg_p.address}, 0x00FF}};
    for (TestedRegister& tested : registers)
        tested.saved = tested.reg.Read();

    int code = 0;
    for (int round = 0; round < kRegisterRounds; ++round) {
        for (int firstValue = 0; firstValue < 4; ++firstValue)
            if (const int failed = TryValues(registers, &s_testValues[firstValue]))
                code = failed;
        for (u16& value : s_testValues)
            ++value;
    }

    for (const TestedRegister& tested : registers)
        tested.reg.Write(tested.saved);
    if (code != 0)
        Fail(Error::Assertion, Format("FPGARegisterTest failed - code %d\n", code));
    FPGATest_BRAM();
}

void NANDHardwareAPI::FPGATest_BRAM()
{
    dbgprintf("FPGATest_BRAM\n");
    // On the streaming build the two page buffers are halves of one RAM.
    const Ram first =
        IsStreamingBuild() ? Ram{m_FPGA_BRAM_p, SS_PAGE_RAM_SIZE / 4, 2, 3} : Ram{m_FPGA_BRAM_p, kBramWords, 1, 50};
    const Ram addresses = {m_AddrRAM_p, kAddressRamWords, 0, 51};
    const Ram second = {m_FPGA_BRAM3_p, HasSecondBRAM() ? kBramWords : 0, 2, 52};

    const HostArray<u32> pattern(*m_ProgAPI_p, std::max(first.words, 2 * kBramWords), 0);
    for (std::size_t k = 0; k < pattern.size(); ++k)
        pattern[k] = kPattern[k % kPattern.size()];

    int code = CountingPass(first, second);
    if (code == 0)
        code = PatternPass(first, addresses, second, pattern);

    for (const Ram& ram : {first, addresses, second})
        ram.Fill([](u32) { return 0; });
    if (code != 0)
        Fail(Error::Assertion, Format("Reset to solve: BRAM failed - code %d", code));
}

#include "schemes/skip/Mx51Ecc.h"

#include "ecc/Bch.h"

namespace {

/// The controller works on inverted 16-bit words that are stored low byte first, so that an erased sector is a code
/// word. The parity is padded to whole words.
void AppendParity(const ecc::Bch& bch, Bytes sector, u32 messageBytes, u32 parityBytes)
{
    const Bytes message = Slice(sector, 0, messageBytes), code = Slice(sector, messageBytes, parityBytes);
    std::array<u8, kMx51ProtectedBytes> fed;
    for (u32 i = 0; i < messageBytes; ++i)
        fed[i] = static_cast<u8>(~message[i ^ 1]);
    const ecc::Bch::Parity parity = bch.Encode({fed.data(), messageBytes});
    for (u32 i = 0; i < parityBytes; ++i)
        code[i] = static_cast<u8>(~parity[i ^ 1]);
}

} // namespace

void ECC_Skip_MX51_14BYTE(Bytes sector)
{
    static const ecc::Bch bch(ecc::kBch13T8, ecc::BitOrder::MsbFirst);
    AppendParity(bch, sector, kMx51ProtectedBytes, 14);
}

void ECC_Skip_iMX51_8BYTE(Bytes sector)
{
    static const ecc::Bch bch(ecc::kBch13T4, ecc::BitOrder::MsbFirst);
    AppendParity(bch, sector, 520, 8);
}

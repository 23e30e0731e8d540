#include "ecc/Bch.h"

#include <bit>
#include <bitset>

namespace ecc {

Bch::Bch(std::string_view generator, BitOrder order)
{
    using Polynomial = std::bitset<244>;
    const auto digit = [](char c) -> unsigned { return c <= '9' ? c - '0' : c - 'A' + 10; };
    const auto mask = [order](unsigned n) { return order == BitOrder::LsbFirst ? 1u << n % 8 : 0x80u >> n % 8; };

    Polynomial divisor;
    for (char c : generator)
        divisor = divisor << 4 | Polynomial(digit(c));
    const unsigned degree = 4 * (generator.size() - 1) + std::bit_width(digit(generator.front())) - 1;
    m_size = (degree + 7) / 8;
    m_table.resize(256 * m_size);

    for (unsigned byte = 0; byte < 256; ++byte) {
        Polynomial remainder;
        for (unsigned n = 0; n < 8; ++n) {
            remainder <<= 1;
            if (byte & mask(n))
                remainder.flip(degree);
            if (remainder[degree])
                remainder ^= divisor;
        }
        for (unsigned n = 0; n < degree; ++n)
            if (remainder[degree - 1 - n])
                m_table[byte * m_size + n / 8] |= mask(n);
    }
}

Bch::Parity Bch::Encode(Bytes message, Parity parity) const
{
    for (std::uint8_t byte : message) {
        const std::uint8_t* row = &m_table[(byte ^ parity[0]) * m_size];
        for (unsigned i = 0; i + 1 < m_size; ++i)
            parity[i] = parity[i + 1] ^ row[i];
        parity[m_size - 1] = row[m_size - 1];
    }
    return parity;
}

} // namespace ecc

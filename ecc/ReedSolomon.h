#pragma once

#include <array>
#include <cstdint>

namespace ecc {

/// GF(2^m), m up to 15, given by its primitive polynomial; alpha is x. It needs no tables.
struct GaloisField {
    std::uint32_t polynomial;

    constexpr std::uint16_t Multiply(std::uint32_t a, std::uint32_t b) const
    {
        std::uint32_t product = 0;
        for (; b != 0; b >>= 1) {
            if (b & 1)
                product ^= a;
            a <<= 1;
            if ((a ^ polynomial) < a)
                a ^= polynomial;
        }
        return product;
    }

    constexpr std::uint16_t Alpha(unsigned exponent) const
    {
        std::uint16_t power = 1;
        while (exponent-- != 0)
            power = Multiply(power, 2);
        return power;
    }
};

/// An encoder with `Checks` check symbols, whose generator's roots run from alpha^`firstRoot` up.
template <unsigned Checks>
class ReedSolomon {
public:
    /// Entry i is the coefficient of x^i.
    using Symbols = std::array<std::uint16_t, Checks>;

    constexpr ReedSolomon(GaloisField field, unsigned firstRoot) : m_field(field)
    {
        for (unsigned n = 0; n < Checks; ++n) {
            const std::uint16_t root = field.Alpha(firstRoot + n);
            for (unsigned i = n + 1; i > 0; --i)
                m_generator[i] = m_generator[i - 1] ^ field.Multiply(m_generator[i], root);
            m_generator[0] = field.Multiply(m_generator[0], root);
        }
    }

    /// The check symbols of a range of symbols, highest degree first.
    constexpr Symbols Encode(const auto& message) const
    {
        Symbols checks{};
        for (std::uint16_t symbol : message) {
            const std::uint16_t feedback = symbol ^ checks.back();
            for (unsigned i = Checks - 1; i > 0; --i)
                checks[i] = checks[i - 1] ^ m_field.Multiply(feedback, m_generator[i]);
            checks[0] = m_field.Multiply(feedback, m_generator[0]);
        }
        return checks;
    }

private:
    GaloisField m_field;
    std::array<std::uint16_t, Checks + 1> m_generator{1};
};

} // namespace ecc

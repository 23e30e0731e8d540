#pragma once

#include <cstdint>
#include <span>

namespace ecc {

using Bytes = std::span<const std::uint8_t>;

enum class BitOrder { MsbFirst, LsbFirst };

/// The low `width` bits of `value` in reverse order.
constexpr std::uint32_t Reflect(std::uint32_t value, unsigned width)
{
    std::uint32_t reflected = 0;
    for (unsigned bit = 0; bit < width; ++bit)
        reflected = reflected << 1 | (value >> bit & 1);
    return reflected;
}

} // namespace ecc

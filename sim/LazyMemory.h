#pragma once

#include "platform/Types.h"

#include <memory>
#include <span>

namespace sim {

/// `bytes` writable bytes that begin with `start` and are `fill` from there on. The filled part costs neither time
/// nor memory until it is touched.
std::shared_ptr<u8> LazyMemory(std::size_t bytes, u8 fill, std::span<const u8> start = {});

} // namespace sim

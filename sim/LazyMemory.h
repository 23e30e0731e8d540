#pragma once

#include "platform/Types.h"

#include <memory>
#include <span>

namespace sim {

/// `bytes` writable bytes that begin with `start` and are `fill` from there on. The filled part costs neither time
/// nor memory until it is touched.
std::shared_ptr<u8> LazyMemory(std::size_t bytes, u8 fill, std::span<const u8> start = {});

/// Gives the system back the pages of `memory`'s filled part that still hold nothing but the fill. The system counts
/// each page that is touched, also where all of them share one copy of the fill; such a page read again comes back
/// as it was. Does nothing for memory that LazyMemory did not make, nor where the system does not say which pages
/// are present.
void ReleaseFill(const std::shared_ptr<u8>& memory);

} // namespace sim

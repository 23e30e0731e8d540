#pragma once

#include "platform/Types.h"

#include <memory>
#include <span>
#include <vector>

// Where the simulator keeps its hundreds of megabytes. Taken from the system 4 KiB at a time, they would cost a job
// more than all its bus cycles.

namespace sim {

/// A page's bytes. They never change, so devices that hold the same page can share it.
using SharedPage = std::shared_ptr<const std::span<const u8>>;

SharedPage MakePage(std::span<const u8> bytes);

/// `bytes` times `fill`, in huge pages of the machine if it has them.
std::vector<u8> LargeBuffer(std::size_t bytes, u8 fill);

} // namespace sim

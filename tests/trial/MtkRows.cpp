#include "tests/schemes/mtk/Layouts.h"
#include "tests/trial/Trial.h"

namespace {

using namespace layouts;

/// The blocks that the little images' block lists give to the code.
constexpr sim::BlockRange kListedCode = {14, 16};

const TrialRows rows = {
    {.id = 0x63, .setUp = [](Job& job) { CodeFlagLayout(job.Geometry(kTwoRegionDevice)); }},
    {.id = 0x9D,
     .setUp =
         [](Job& job) {
             CodeFlagLayout(job.Geometry(kTwoRegionDevice), /*fdm45*/ true);
             job.Parameter("MTK Partition 3 Max blocks", 6);
         }},
    {.id = 0xB2, .setUp = [](Job& job) { Format4Layout(job.Geometry(kTwoRegionDevice), 2); }},
    {.id = 0xB9, .setUp = [](Job& job) { Format5Layout(job.Geometry(kLittleDevice)); }, .badArea = kListedCode},
    {.id = 0xE8,
     .setUp = [](Job& job) { ImFile().WriteTo(job.Geometry(kLittleDevice)); },
     .badArea = kListedCode,
     .optional = {"MTK: Rmark pattern BI"},
     .rereadsItsTable = true,
     .socketsDepend = "a socket's patched mapping table gives the sockets behind it fresh parity",
     .readsOtherwise = "it writes every page in its controller's sector layout, and reads it back so"},
};

} // namespace

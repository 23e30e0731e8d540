#include "tests/schemes/mtk/Layouts.h"
#include "tests/trial/Trial.h"

namespace {

using namespace layouts;

/// The blocks that the little images' block lists give to the code.
constexpr sim::BlockRange kListedCode = {14, 16};
/// The first blocks of the two regions of format 4, which take their markers.
const std::vector<sim::BlockRange> kFileTransferMarkers = {{16, 1}, {272, 1}};
const std::vector<sim::BlockRange> kFormat4Markers = {{32, 1}, {288, 1}};
/// The blocks that the two regions of format 5 name, the topmost of group 0 in the middle: it takes the table.
const std::vector<sim::BlockRange> kFormat5Regions = {{60, 21}, {80, 21}};

const TrialRows rows = {
    {.id = 0x63,
     .setUp = [](Job& job) { CodeFlagLayout(job.Geometry(kTwoRegionDevice)); },
     .apart = kFileTransferMarkers},
    {.id = 0x9D,
     .setUp =
         [](Job& job) {
             CodeFlagLayout(job.Geometry(kTwoRegionDevice), /*fdm45*/ true);
             job.Parameter("MTK Partition 3 Max blocks", 6);
         },
     .apart = kFileTransferMarkers},
    {.id = 0xB2, .setUp = [](Job& job) { Format4Layout(job.Geometry(kTwoRegionDevice), 2); }, .apart = kFormat4Markers},
    {.id = 0xB9,
     .setUp = [](Job& job) { Format5Layout(job.Geometry(kLittleDevice)); },
     .badArea = kListedCode,
     .apart = kFormat5Regions},
    {.id = 0xE8,
     .setUp = [](Job& job) { ImFile().WriteTo(job.Geometry(kLittleDevice)); },
     .badArea = kListedCode,
     .apart = kFormat5Regions,
     .optional = {"MTK: Rmark pattern BI"},
     .rereadsItsTable = true,
     .socketsDepend = "a socket's patched mapping table gives the sockets behind it fresh parity",
     .readsOtherwise = "a read gives each page as the device holds it, each 512 data bytes followed by their 16 spare "
                       "bytes, not the image's main area and then its spare area; and a block that the file has no "
                       "place for reads as the re-mark block"},
};

} // namespace

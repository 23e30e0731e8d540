/*
 * Gives the trial its rows for schemes 0x00 and 0x01, which need no set-up function; the row for
 * 0x00 sets its bad blocks to 0 and says why no socket is rejected.
 */
#include "tests/trial/Trial.h"

namespace {

const TrialRows rows = {
    {.id = 0x00,
     .badBlocks = 0,
     .optional = {"Bad Block Marker Offset"},
     .rejectsNothing = "it judges no socket: a device fails only where a block does"},
    {.id = 0x01,
     .optional = {"BB: mark position", "BB: mark mask", "Required good block area: Start block",
                  "Required good block area: Number of blocks", "Spare area", "Error bits allowed in one page",
                  "Verify Level", "Skip Free Pages", "Fill bad block with zero", "extra ID: check extra IDs",
                  "Bad Block Flag Type"}},
};

} // namespace

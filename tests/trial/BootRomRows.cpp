#include "tests/trial/Trial.h"

namespace {

void Monahans(Job& job)
{
    job.Parameters({{"MON: Number of Reserved blocks", 8}, {"Spare area", 1}});
}

/// Enough blocks for a reserve of six.
void BlockMap(Job& job)
{
    job.Blocks(256);
}

void BootImages(Job& job)
{
    job.Parameters({{"TI Parition: 1st Image Start Block", 0},
                    {"TI Partition: 1st Image Code Size (blocks)", 3},
                    {"TI Partition: 2nd Image Start Block", 5},
                    {"TI Partition: 2nd Image Code Size (blocks)", 2},
                    {"TI Partition: FS Image Start Block", 9}});
}

const char* const kMapsRejectedSockets =
    "a rejected socket still gets its map, and one that the reserve cannot hold ends the power-up with error 553";

const TrialRows rows = {
    {.id = 0x6C,
     .setUp = Monahans,
     .optional = {"MON: Next Block of Reserved Area", "MON: Force filling FF to reserved bad block tables"}},
    {.id = 0xC0},
    {.id = 0xC9, .setUp = Monahans, .optional = {"ECC Byte Swap Enable"}},
    {.id = 0xE6, .setUp = Monahans},
    {.id = 0xE9, .setUp = Monahans, .optional = {"OMAP ECC Block Cnt"}},
    {.id = 0xF8, .setUp = Monahans},
    {.id = 0xE1,
     .setUp = [](Job& job) { job.Parameter("RBA area: Number of blocks", 8); },
     .optional = {"RBA area: Start block", "Reserved block direction"}},
    {.id = 0x4C, .setUp = BlockMap, .rejectionIsFatal = kMapsRejectedSockets},
    {.id = 0x8E, .setUp = BlockMap},
    {.id = 0x8D, .setUp = BootImages},
    {.id = 0xCE, .optional = {"Serial Number"}},
    {.id = 0xD0, .optional = {"ECC store from"}},
    {.id = 0xD2,
     .setUp = BlockMap,
     .optional = {"ECC1 store from", "ECC2 store from", "Block Status Position", "FlashFX: Header ECC"},
     .rejectionIsFatal = kMapsRejectedSockets},
    {.id = 0xD4,
     .setUp = BlockMap,
     .optional = {"ECC store from", "OMAP ECC Block Cnt"},
     .rejectionIsFatal = kMapsRejectedSockets},
    {.id = 0xEC,
     .setUp = [](Job& job) { Monahans(job.Blocks(256)); },
     .badArea = {7, 5},
     .optional = {"MONFX41_MIX: Monahans blocks"},
     .rejectionIsFatal = kMapsRejectedSockets},
};

} // namespace

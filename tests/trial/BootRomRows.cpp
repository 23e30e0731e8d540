#include "tests/trial/Trial.h"

namespace {

void Monahans(Job& job)
{
    job.Parameters({{"MON: Number of Reserved blocks", 8}, {"Spare area", 1}});
}

/// The reserve of eight at the top of 128 blocks.
const std::vector<sim::BlockRange> kRelocationReserve = {{120, 8}};
/// The reserve of six at the top of 256 blocks, which holds the map pair. Where a socket that exhausts it ends the
/// power-up for all, the rows keep nothing apart: with the device's last two blocks the crowded layout already has as
/// many bad blocks as the reserve serves.
const std::vector<sim::BlockRange> kMapReserve = {{250, 6}};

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
     .apart = kRelocationReserve,
     .optional = {"MON: Next Block of Reserved Area", "MON: Force filling FF to reserved bad block tables"}},
    {.id = 0xC0},
    {.id = 0xC9, .setUp = Monahans, .apart = kRelocationReserve, .optional = {"ECC Byte Swap Enable"}},
    {.id = 0xE6, .setUp = Monahans, .apart = kRelocationReserve},
    {.id = 0xE9, .setUp = Monahans, .apart = kRelocationReserve, .optional = {"OMAP ECC Block Cnt"}},
    {.id = 0xF8, .setUp = Monahans, .apart = kRelocationReserve},
    {.id = 0xE1,
     .setUp = [](Job& job) { job.Parameter("RBA area: Number of blocks", 8); },
     .apart = kRelocationReserve,
     .optional = {"RBA area: Start block", "Reserved block direction"}},
    {.id = 0x4C, .setUp = BlockMap, .rejectionIsFatal = kMapsRejectedSockets},
    {.id = 0x8E, .setUp = BlockMap, .apart = kMapReserve},
    // The two paddings, and a reserve of the device's limit of 20.
    {.id = 0x8D, .setUp = BootImages, .apart = {{3, 2}, {7, 2}, {108, 20}}},
    // A limit of 3 in 128 blocks: a reserve of five, the header blocks at its top.
    {.id = 0xCE, .apart = {{123, 5}}, .optional = {"Serial Number"}},
    {.id = 0xD0, .apart = {{123, 5}}, .optional = {"ECC store from"}},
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
     // The file system's reserve, below the relocation table's.
     .apart = {{243, 5}, {248, 8}},
     .optional = {"MONFX41_MIX: Monahans blocks"},
     .rejectionIsFatal = kMapsRejectedSockets},
};

} // namespace

#pragma once

#include "tests/support/Job.h"

/// The served device's blocks, in short, so that a whole image is quickly programmed.
constexpr sim::Geometry kShortBlocks = {.pagesPerBlock = 4};

/// Where an image block must be.
struct Place {
    u32 logical;
    u32 physical;
};

inline void ExpectPlaces(Job& job, int dut, const std::vector<Place>& places)
{
    for (const auto& [logical, physical] : places)
        EXPECT_TRUE(job.HoldsImageBlock(dut, physical, logical)) << "DUT" << dut + 1 << ", logical block " << logical;
}

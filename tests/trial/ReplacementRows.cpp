#include "tests/schemes/replacement/Settings.h"
#include "tests/trial/Trial.h"

namespace {

const TrialRows rows = {
    {.id = 0x21, .setUp = [](Job& job) { SetUpGbbm2(job.Geometry(kSmallPages128)); }},
    {.id = 0x1C, .setUp = SetUpGbbm2},
    {.id = 0x5F, .setUp = SetUpGbbm22},
    {.id = 0x70, .setUp = SetUpGbbm22},
    {.id = 0x4D, .setUp = SetUpGbbm22},
    {.id = 0xAC, .setUp = SetUpGbbm22},
    {.id = 0x94, .setUp = SetUpWsp},
    {.id = 0x6F, .setUp = SetUpPocketMory, .badArea = {12, 4}},
};

} // namespace

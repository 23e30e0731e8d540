/*
 * Supplies trial rows for schemes whose set-up fixes a device type, a list of sizes, or both.
 * VoicemateLanguages() adds one parameter to Voicemate(), and two rows share Icera().
 */
#include "tests/trial/Trial.h"

namespace {

void Voicemate(Job& job)
{
    job.Geometry({.blocks = 2048, .pagesPerBlock = 8, .mainWords = 512, .spareWords = 16});
}

void VoicemateLanguages(Job& job)
{
    Voicemate(job);
    job.Parameter("Voicemate2 - language cnt", 4);
}

// The default image of 12 blocks would end before the file system's start at block 16; 30 blocks
// reach past the second partition's start at 24. The rows' {0, 4} has as many blocks as there are
// header copies, so change them together.
void Icera(Job& job)
{
    job.Geometry({.blocks = 128, .pagesPerBlock = 8}).PatternBlocks(30);
    job.Parameters({{"ICERA: Header Copies", 4},
                    {"ICERA: Max BB in Header Area", 0},
                    {"ICERA: Boot Code Blocks", 2},
                    {"ICERA: Boot Code Copies", 4},
                    {"ICERA: Filesystem Start Block", 16},
                    {"ICERA: Filesystem 1st Partition Blocks", 6},
                    {"ICERA: Filesystem 2nd Partition Start Block", 24}});
}

void Pantech(Job& job)
{
    job.Parameters({{"Pantech_Skip: Boot and DMSS Size (in blocks)", 12},
                    {"Pantech_Skip: Data 1 Size (in blocks)", 2},
                    {"Pantech_Skip: Data 2 Size (in blocks)", 2}});
}

const TrialRows rows = {
    {.id = 0x33, .setUp = Voicemate},
    {.id = 0x41, .setUp = VoicemateLanguages},
    {.id = 0x98, .setUp = Icera, .badArea = {4, 24}, .apart = {{0, 4}}, .rereadsItsTable = true},
    {.id = 0xF0, .setUp = Icera, .badArea = {4, 24}, .apart = {{0, 4}}, .rereadsItsTable = true},
    {.id = 0xF2},
    {.id = 0x76, .setUp = Pantech},
};

} // namespace

#pragma once

// The trial's set-up of every scheme, for measuring the schemes rather than testing them.

#include "tests/trial/Trial.h"

#include <string>

/// A registered scheme, in the order of the scheme table.
struct Scheme {
    u32 id;
    std::string name;
    const TrialRow* row; ///< NULL when the trial has none
};

std::vector<Scheme> RegisteredSchemes();

/// The trial's job for the scheme on flawless devices: 128 blocks, unless its row says otherwise. Violations and leaks
/// are left in the report for the caller to judge. With `patternBlocks`, the image is that many blocks of the trial's
/// pattern, unless the row brings an image of its own.
Job FlawlessJob(const TrialRow& row, std::optional<u32> patternBlocks = {});

/// Passed, without a violation or a leak. Otherwise why not, in a line.
std::string Verdict(const sim::JobReport& report);

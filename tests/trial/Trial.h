#pragma once

#include "tests/support/Job.h"

/// How a scheme takes part in the trial of all schemes. Each family has a file of rows in this folder:
///
///     const TrialRows rows = {
///         {0x01},
///         {.id = 0x5E, .setUp = [](Job& job) { job.Parameter("Required good blocks", 2); }},
///     };
struct TrialRow {
    u32 id;
    /// Gives a job on 128-block devices what the scheme needs: another geometry, parameters, an image, a selection.
    /// Each numeric parameter set here is also tried with wild values.
    std::function<void(Job&)> setUp = {};
    /// Where the scheme must serve a socket that has `badBlocks` bad blocks.
    sim::BlockRange badArea = {4, 8};
    u32 badBlocks = 2;
    /// Areas that the scheme keeps apart from the image (reserve, table or header blocks), where a socket may have a
    /// bad block too.
    std::vector<sim::BlockRange> apart = {};
    /// Optional parameters that `setUp` leaves out, to be tried with wild values too.
    std::vector<std::string> optional = {};
    /// With "bad block detection" 1 the scheme finds the bad blocks of a device that it has written through what it
    /// wrote there: its table or list, or the re-mark block that vouches for its marks. A table's scan reads nothing
    /// in `badArea`.
    bool rereadsItsTable = false;

    // Each of these excuses the scheme from one check, and says why.

    const char* dropsBlocks = nullptr;
    const char* socketsDepend = nullptr;
    const char* noBlankCheck = nullptr;
    const char* windowsDiffer = nullptr;
    const char* readsOtherwise = nullptr;
    /// The scheme does not reject a socket whose block 0 is bad and which has more bad blocks than the limit.
    const char* rejectsNothing = nullptr;
    /// Such a socket, though rejected, ends the job with a fatal error of the scheme's own.
    const char* rejectionIsFatal = nullptr;
};

/// Enters its rows into the trial.
struct TrialRows {
    TrialRows(std::initializer_list<TrialRow> rows);
};

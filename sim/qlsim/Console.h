#pragma once

#include "sim/Programmer.h"
#include "sim/qlsim/JobFile.h"

namespace qlsim {

/// Shows a job while it runs: the event log, on a terminal a progress line, and if `verbose` the debug channel.
class Console {
public:
    Console(sim::Programmer& programmer, bool verbose);
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;
    ~Console();

    /// Names on standard error, each at its line of the job file, the parameters that the job set to no effect or
    /// that the module did not get to, and the one that the module read just before a fatal error.
    void WarnOfParameters(const sim::JobReport& report, const std::vector<ParameterPlace>& places, const Path& jobPath);
    /// Names on standard error the image blocks that hold data and that no device got.
    void WarnOfUnplacedBlocks(const sim::JobReport& report);
    /// Says what went wrong, if anything, and ends with a line for each socket.
    void Summarize(const sim::JobReport& report);
    /// Why the first of the console's writes to standard output that failed did; 0 where none has.
    static int WriteError();

private:
    /// After a fatal error over a bad-block mark in the image, names on standard error the key that has the image
    /// taken for whole pages.
    void HintAtSpareAreas(const sim::JobReport& report);
    /// After a fatal error that has no text of the module's, says on standard error what its code means.
    void ExplainBareError(const sim::JobReport& report);
    /// After the streaming controller refused the scheme's own pages, names on standard error the parameter that
    /// switches streaming off.
    void HintAtStreaming(const sim::JobReport& report);
    void ShowProgress();
    /// Wipes the progress line and catches up with the debug channel.
    void MakeRoom();

    sim::Programmer& m_programmer;
    bool m_verbose;
    std::size_t m_debugShown = 0;
    bool m_progressShown = false;
    u32 m_operation = OP_NO_FAILURE;
    u32 m_steps = 0;
};

} // namespace qlsim

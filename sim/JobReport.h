#pragma once

#include "sim/JobDescription.h"

namespace sim {

/// A fatal error. ExceptionThrow throws one.
struct HostError {
    u32 code;
    std::string text; ///< empty when it has none
    std::string file = {};
    u32 line = 0;
    /// The parameter of the job that the module asked for last before it, in the same call and with no device cycle
    /// in between; empty when there is none.
    std::string lastParameter = {};
};

/// One call of MisCompareReport.
struct Failure {
    u32 operation; ///< a DEV_OP_E
    u32 address;
    u8 dutMask;
    u16 data;
    /// For each socket that it names, the line of the event log that the module posted just before, within the same
    /// call and with no device cycle in between: why a scheme rejects the socket, or which page a verify found wrong.
    /// Where the report names several sockets, a line that names one of them by its number ("Skt3") explains that one
    /// alone. Empty where there was none.
    PerDut<std::string> reasons = {};

    u32 Block() const { return address >> 12; }
    u32 Page() const { return address & 0xFFF; }
};

/// What the board has done so far, or between two moments.
struct Effort {
    u64 accesses = 0;    ///< to registers, ports and block RAM
    u64 enginePolls = 0; ///< those of them that only waited for the page engine or the mass storage
    u64 nanoseconds = 0; ///< on the virtual clock

    Effort operator-(const Effort& before) const
    {
        return {accesses - before.accesses, enginePolls - before.enginePolls, nanoseconds - before.nanoseconds};
    }
};

struct OperationReport {
    Operation operation;
    int result; ///< a Result; 1 for an ID check that failed
    Effort effort = {};
};

struct SocketReport {
    /// Never reported, every operation returned 0, and there was no fatal error.
    bool passed = false;
    std::optional<Failure> failure = {}; ///< the first report that named it
    u32 violations = 0;                  ///< its device's and the board's
};

/// How a job went. An operation that a fatal error cut short is not among `operations`.
struct JobReport {
    std::optional<HostError> error = {};
    std::vector<OperationReport> operations = {};
    PerDut<std::optional<SocketReport>> sockets = {}; ///< by DUT; none for an empty socket
    std::vector<Failure> failures = {};
    std::vector<std::string> eventLog = {};
    std::string debugText = {};
    std::vector<std::string> violations = {}; ///< the first few of each device and of the board, in words
    std::vector<std::string> leaks = {};      ///< memory not given back by signal 4, or given back twice
    /// Of the description's parameters, in its `parameterOrder`: those that the module never asked for, and those
    /// that it asked for only as the other kind, a number for a text or a text for a number. After a job that ended
    /// early, those that it never asked for are `unreachedParameters` instead.
    std::vector<std::string> unreadParameters = {};
    std::vector<std::string> mistypedParameters = {};
    std::vector<std::string> unreachedParameters = {};
    /// After a program operation that returned 0: the image blocks that hold data (a byte that is not 0xFF) and that
    /// the module did not program, in ascending order.
    std::vector<u32> unplacedImageBlocks = {};
    /// The blocks that the job deselected, for program and for erase, in ascending order: as the module asks the host
    /// about them, whatever it made of them.
    std::vector<u32> deselectedForProgram = {};
    std::vector<u32> deselectedForErase = {};
    /// The image's file changed while the job ran, and so no socket passed. Whoever watches the file says so here.
    bool imageChanged = false;

    /// Every filled socket passed.
    bool Passed() const;
};

} // namespace sim

#pragma once

#include <csignal>

namespace qlsim {

/// Every signal disposition of the run. A signal whose default action ends the process ends the run as it would end
/// any process: first the run's own end is done (its temporary files go), then the signal takes its default action,
/// so that the caller sees death by that signal, a core where the signal leaves one. One that the caller ignores, as
/// nohup does, or blocks stays so. The first process of a namespace, to which the kernel does not give a signal's
/// default action, ends with 128 + the signal's number instead.
class Signals {
public:
    /// To be called first in `main`, before any thread or file is made. `atEnd` is the run's own end: it runs once,
    /// within a signal handler on whichever thread the signal lands, so it may make only async-signal-safe calls. A
    /// handler that was there before, as a sanitizer's is, still runs after it. SIGXFSZ is ignored, so that a write
    /// past the file-size limit fails and is reported.
    static void EndRunOnSignals(void (*atEnd)());

    /// Asked first about every SIGBUS: true when it has mended the fault, and the faulting access may run again.
    /// Null for none. It runs within the handler, so it may make only async-signal-safe calls.
    using BusErrorMender = bool (*)(const siginfo_t& fault);
    static void MendBusErrors(BusErrorMender mender);

    /// While one lives, on any thread, the run does not end: a signal that would end it waits until the last one is
    /// gone. The faults, abort and a broken pipe are held off on its own thread meanwhile, so that the end never waits
    /// for the thread that holds it up. They nest; keep one only across quick calls, never across a sync or a wait.
    class Deferral {
    public:
        Deferral();
        ~Deferral();
        Deferral(const Deferral&) = delete;
        Deferral& operator=(const Deferral&) = delete;

    private:
        sigset_t m_mask;
    };
};

} // namespace qlsim

#include "sim/qlsim/Signals.h"

#include <atomic>
#include <climits>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace qlsim {
namespace {

/// The signals whose default action ends the process and that land on the thread that caused them: a fault, a system
/// call that a filter refused, a write to a broken pipe, abort(). Each is handled on whichever thread it lands.
constexpr int kOnTheSpot[] = {SIGPIPE, SIGABRT, SIGILL, SIGFPE, SIGTRAP, SIGSYS, SIGBUS, SIGSEGV};

/// The others, and the real-time signals: sent to the process as a whole, by another or by the kernel. They are blocked
/// on every thread and waited for by one.
constexpr int kSent[] = {SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,  SIGALRM,
                         SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR,  SIGSTKFLT};

void (*atEnd)() = nullptr;
std::atomic<Signals::BusErrorMender> mender = nullptr;
/// What each signal handled on the spot had before: a sanitizer's handler, where it has one.
struct sigaction before[NSIG] = {};

/// The thread that defers the end, or 0; a futex word. Its holder may take it again: `depth` is the holder's alone.
alignas(std::atomic_ref<int>::required_alignment) int holder = 0;
int depth = 0;

/// Room for the handlers on the first thread, where its own stack has run out.
alignas(16) char handlerStack[64 * 1024];

int ThisThread()
{
    return static_cast<int>(syscall(SYS_gettid));
}

void Take()
{
    const int self = ThisThread();
    std::atomic_ref<int> word(holder);
    if (word.load(std::memory_order_relaxed) == self) {
        ++depth;
        return;
    }
    int seen = 0;
    while (!word.compare_exchange_weak(seen, self, std::memory_order_acquire)) {
        if (seen != 0)
            syscall(SYS_futex, &holder, FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
        seen = 0;
    }
    depth = 1;
}

void Give()
{
    if (--depth > 0)
        return;
    std::atomic_ref<int>(holder).store(0, std::memory_order_release);
    syscall(SYS_futex, &holder, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

sigset_t OnTheSpot()
{
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : kOnTheSpot)
        sigaddset(&signals, signal);
    return signals;
}

/// Done by whichever thread comes first; the others wait here until the process ends. Nothing else lands on this
/// thread meanwhile. The thread that holds the end up comes through at once, abort() being raised there too: the end
/// is then done with what is there so far.
void End(int signal)
{
    sigset_t others = OnTheSpot();
    sigdelset(&others, signal);
    pthread_sigmask(SIG_BLOCK, &others, nullptr);
    Take();
    atEnd();
}

/// The first process of a namespace is not given a signal's default action when it sends itself the signal; nor is
/// it sure to come back from such a raise under an emulator.
[[noreturn]] void DieBy(int signal)
{
    if (getpid() == 1)
        _exit(128 + signal);
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(128 + signal);
}

[[noreturn]] void Wait(sigset_t signals)
{
    int signal = 0;
    while (sigwait(&signals, &signal) != 0) {
    }
    End(signal);
    DieBy(signal);
}

/// A real fault comes again if its handler returns; so a handler that was there before may return, and the default
/// action follows all the same.
void OnSpot(int signal, siginfo_t* info, void* context)
{
    if (signal == SIGBUS) {
        const Signals::BusErrorMender mend = mender.load();
        if (mend && mend(*info))
            return;
    }
    End(signal);
    const struct sigaction& previous = before[signal];
    if (previous.sa_flags & SA_SIGINFO)
        previous.sa_sigaction(signal, info, context);
    else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN)
        previous.sa_handler(signal);
    DieBy(signal);
}

bool Ignored(int signal)
{
    struct sigaction action = {};
    return sigaction(signal, nullptr, &action) == 0 && !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN;
}

/// A sanitizer may have given the thread a stack for its handlers already.
void GiveHandlersAStack()
{
    stack_t current = {};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
        return;
    stack_t stack = {};
    stack.ss_sp = handlerStack;
    stack.ss_size = sizeof handlerStack;
    sigaltstack(&stack, nullptr);
}

} // namespace

void Signals::EndRunOnSignals(void (*end)())
{
    atEnd = end;
    sigset_t inherited, waited;
    pthread_sigmask(SIG_BLOCK, nullptr, &inherited);
    const auto taken = [&](int signal) { return !Ignored(signal) && !sigismember(&inherited, signal); };
    sigemptyset(&waited);
    for (int signal : kSent)
        if (taken(signal))
            sigaddset(&waited, signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        if (taken(signal))
            sigaddset(&waited, signal);

    // Every thread made later inherits the mask. A blocked signal reaches also the first process of a namespace,
    // which is not sent one that it neither handles nor blocks.
    pthread_sigmask(SIG_BLOCK, &waited, nullptr);
    std::thread(Wait, waited).detach();

    GiveHandlersAStack();
    struct sigaction action = {};
    action.sa_sigaction = OnSpot;
    action.sa_mask = OnTheSpot();
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    for (int signal : kOnTheSpot)
        if (!Ignored(signal))
            sigaction(signal, &action, &before[signal]);
    std::signal(SIGXFSZ, SIG_IGN);
}

void Signals::MendBusErrors(BusErrorMender mend)
{
    mender = mend;
}

Signals::Deferral::Deferral()
{
    const sigset_t held = OnTheSpot();
    pthread_sigmask(SIG_BLOCK, &held, &m_mask);
    Take();
}

Signals::Deferral::~Deferral()
{
    Give();
    pthread_sigmask(SIG_SETMASK, &m_mask, nullptr);
}

} // namespace qlsim

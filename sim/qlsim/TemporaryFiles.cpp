#include "sim/qlsim/TemporaryFiles.h"

#include <array>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace qlsim {
namespace {

/// Read by whoever ends the run, under the lock; each name is written before its slot is marked as used.
struct Slot {
    char name[PATH_MAX];
    std::atomic<bool> used;
};

std::array<Slot, 16> slots = {};

/// Never destroyed: a signal may come while the process exits.
std::recursive_mutex& Mutex()
{
    static auto* mutex = new std::recursive_mutex;
    return *mutex;
}

/// The signals whose default action ends the process, but for PIPE, BUS and SEGV: those land in the thread that wrote
/// to a broken pipe or made a fault.
constexpr int kAsynchronous[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGUSR1,
                                 SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU};
constexpr int kFaults[] = {SIGBUS, SIGSEGV};

pthread_t waiter;

void RemoveAll()
{
    for (const Slot& slot : slots)
        if (slot.used.load(std::memory_order_acquire))
            unlink(slot.name);
}

/// Takes the lock and keeps it until the end, so that no file is made after the others are removed. A fault, also one
/// that another process sends, may come on any thread and ends the run here too; the thread that holds the lock, or
/// takes or gives it back, holds faults off meanwhile, so that a fault's handler never waits for its own thread.
[[noreturn]] void RemoveAllAndExit(int signal)
{
    sigset_t faults;
    sigemptyset(&faults);
    for (int fault : kFaults)
        sigaddset(&faults, fault);
    pthread_sigmask(SIG_BLOCK, &faults, nullptr);
    Mutex().lock();
    RemoveAll();
    _exit(128 + signal);
}

[[noreturn]] void Wait(sigset_t signals)
{
    int signal = 0;
    while (sigwait(&signals, &signal) != 0) {
    }
    RemoveAllAndExit(signal);
}

/// A broken pipe raises SIGPIPE in the thread that writes, where a blocked one would wait for ever; the waiting thread
/// ends the run in its place.
void HandOver(int signal)
{
    pthread_kill(waiter, signal);
    for (;;)
        pause();
}

bool Ignored(int signal)
{
    struct sigaction action = {};
    return sigaction(signal, nullptr, &action) == 0 && !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN;
}

void Handle(int signal, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

} // namespace

void TemporaryFiles::RemoveOnSignals()
{
    sigset_t inherited, waited, pipe;
    pthread_sigmask(SIG_BLOCK, nullptr, &inherited);
    // A signal that the caller ignores or blocks stays so.
    const auto taken = [&](int signal) { return !Ignored(signal) && !sigismember(&inherited, signal); };
    sigemptyset(&waited);
    for (int signal : kAsynchronous)
        if (taken(signal))
            sigaddset(&waited, signal);
    sigemptyset(&pipe);
    if (taken(SIGPIPE)) {
        sigaddset(&pipe, SIGPIPE);
        sigaddset(&waited, SIGPIPE);
    }

    // Every thread made later inherits the mask. A blocked signal reaches also the first process of a container, which
    // is not sent one that it neither handles nor blocks. The waiting thread alone blocks SIGPIPE, which it is handed.
    pthread_sigmask(SIG_BLOCK, &waited, nullptr);
    std::thread thread(Wait, waited);
    waiter = thread.native_handle();
    thread.detach();
    pthread_sigmask(SIG_UNBLOCK, &pipe, nullptr);

    if (sigismember(&pipe, SIGPIPE))
        Handle(SIGPIPE, HandOver);
    for (int signal : kFaults)
        if (!Ignored(signal))
            Handle(signal, RemoveAllAndExit);
    std::signal(SIGXFSZ, SIG_IGN);
}

/// The thread that holds the lock must not stop in HandOver, where the waiting thread would wait for it for ever; nor
/// in the handler of a fault, which would wait for it too.
TemporaryFiles::Lock::Lock()
{
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGPIPE);
    for (int signal : kFaults)
        sigaddset(&held, signal);
    pthread_sigmask(SIG_BLOCK, &held, &m_mask);
    m_lock = std::unique_lock(Mutex());
}

TemporaryFiles::Lock::~Lock()
{
    m_lock.unlock();
    pthread_sigmask(SIG_SETMASK, &m_mask, nullptr);
}

bool TemporaryFiles::Add(const std::filesystem::path& path)
{
    const Lock lock;
    for (Slot& slot : slots) {
        if (slot.used.load(std::memory_order_relaxed))
            continue;
        std::strncpy(slot.name, path.c_str(), sizeof slot.name - 1);
        slot.used.store(true, std::memory_order_release);
        return true;
    }
    return false;
}

void TemporaryFiles::Remove(const std::filesystem::path& path)
{
    const Lock lock;
    for (Slot& slot : slots)
        if (slot.used.load(std::memory_order_relaxed) && path == slot.name)
            slot.used.store(false, std::memory_order_release);
}

} // namespace qlsim

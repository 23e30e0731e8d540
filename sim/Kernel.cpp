/*
 * Runs the main process on a thread of its own, in strict turns with the host: m_current names
 * whose turn it is, and the other side sleeps in AwaitTurn until it is handed over. A signal from
 * the host to the main process runs it at once, until it ends or waits for a signal that is not
 * queued. Signals the other way lie in the host's queue until Poll takes them. The free functions
 * at the end pass the module's signal calls on to the attached Kernel.
 */
#include "sim/Kernel.h"

#include "sim/Board.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <stdexcept>
#include <utility>

namespace sim {
namespace {

/// Unwinds the main process, whose body never returns.
struct ProcessEnd {};

Kernel* attached = nullptr;

Kernel& Attached()
{
    if (!attached)
        throw std::logic_error("the module calls the kernel, and there is none");
    return *attached;
}

} // namespace

Kernel::Kernel()
{
    Attach();
}

Kernel::~Kernel()
{
    Kill();
    // Another Kernel may have attached itself since, and must stay attached.
    if (attached == this)
        attached = nullptr;
}

void Kernel::Attach()
{
    attached = this;
}

void Kernel::HandOver(kernel::Process to)
{
    const std::lock_guard lock(m_mutex);
    m_current = to;
    m_turnChanged.notify_all();
}

void Kernel::AwaitTurn(kernel::Process process)
{
    std::unique_lock lock(m_mutex);
    m_turnChanged.wait(lock, [&] { return m_current == process; });
}

void Kernel::RunMainProcess()
{
    HandOver(kMainProcess);
    AwaitTurn(kHostProcess);
    // An exception that left the thread's function would end the program, so the thread stores it
    // and it is thrown again here, on the host's side; the exchange clears it, so it is thrown
    // once.
    if (m_escaped)
        std::rethrow_exception(std::exchange(m_escaped, nullptr));
}

void Kernel::Start(std::function<void()> body)
{
    Kill();
    m_running = true;
    m_killed = false;
    m_thread = std::thread([this, body = std::move(body)] {
        AwaitTurn(kMainProcess);
        try {
            body();
        } catch (const ProcessEnd&) {
        } catch (...) {
            m_escaped = std::current_exception();
        }
        // Must come before the handover: the host goes by m_running, and would otherwise wait for
        // a turn that an ended thread never gives back.
        m_running = false;
        HandOver(kHostProcess);
    });
    RunMainProcess();
}

void Kernel::Kill()
{
    // A main process waiting in Receive wakes, sees m_killed and throws ProcessEnd, which unwinds
    // its stack before the join.
    m_killed = true;
    if (m_running)
        RunMainProcess();
    if (m_thread.joinable())
        m_thread.join();
    for (kernel::Signal* signal : std::exchange(m_queues[kMainProcess], {}))
        Free(signal);
}

void Kernel::Stop(kernel::Process process)
{
    if (process != kMainProcess)
        throw std::logic_error("only the main process can be stopped");
    // The main process cannot go through Kill, where its thread would join itself.
    if (m_current == kMainProcess)
        throw ProcessEnd{};
    Kill();
}

kernel::Signal* Kernel::Allocate(u32 bytes, u32 number)
{
    auto memory = std::make_unique<u8[]>(std::max<std::size_t>(bytes, sizeof(kernel::Signal)));
    auto* signal = new (memory.get()) kernel::Signal{number};
    m_buffers[signal] = {std::move(memory), bytes, m_current};
    return signal;
}

void Kernel::Free(kernel::Signal* signal)
{
    if (!m_buffers.erase(signal))
        throw std::logic_error("a signal buffer is freed that nobody holds");
}

void Kernel::Send(kernel::Signal* signal, kernel::Process to)
{
    m_buffers.at(signal).sender = m_current;
    m_queues[to].push_back(signal);
    if (to == kMainProcess && m_current == kHostProcess && m_running)
        RunMainProcess();
}

// selection[0] counts the numbers behind it, and 0 admits any signal. With {2, 5, 7} and a queue
// of 9, 7, 5 the result is 7, the oldest that fits; 9 and 5 stay queued in that order.
kernel::Signal* Kernel::Take(kernel::Process process, const u32* selection)
{
    const std::span<const u32> admitted(selection + 1, selection[0]);
    auto& queue = m_queues[process];
    const auto found = std::ranges::find_if(queue, [&](const kernel::Signal* signal) {
        return admitted.empty() || std::ranges::count(admitted, signal->number) > 0;
    });
    if (found == queue.end())
        return nullptr;
    kernel::Signal* signal = *found;
    queue.erase(found);
    return signal;
}

kernel::Signal* Kernel::Poll()
{
    constexpr u32 kAnySignal[] = {0};
    return Take(kHostProcess, kAnySignal);
}

kernel::Signal* Kernel::Receive(const u32* selection)
{
    for (;;) {
        if (kernel::Signal* signal = Take(m_current, selection))
            return signal;
        if (m_current == kHostProcess)
            throw std::logic_error("the host waits for a signal that will never come");
        HandOver(kHostProcess);
        AwaitTurn(kMainProcess);
        if (m_killed)
            throw ProcessEnd{};
    }
}

} // namespace sim

namespace kernel {

Signal* receive(const u32* selection)
{
    return sim::Attached().Receive(selection);
}

Signal* alloc(u32 bytes, u32 number)
{
    return sim::Attached().Allocate(bytes, number);
}

void send(Signal** signal, Process to)
{
    // The sender's pointer becomes null, since the buffer is now the receiver's to free.
    sim::Attached().Send(std::exchange(*signal, nullptr), to);
}

Process sender(Signal** signal)
{
    return sim::Attached().SenderOf(*signal);
}

void free_buf(Signal** signal)
{
    sim::Attached().Free(std::exchange(*signal, nullptr));
}

Process current_process()
{
    return sim::Attached().Current();
}

void stop(Process process)
{
    sim::Attached().Stop(process);
}

void delay(u32 milliseconds)
{
    sim::Board::Attached().Wait(milliseconds * sim::kMillisecond);
}

u32 clock()
{
    return static_cast<u32>(sim::Board::Attached().Now() / sim::kMicrosecond);
}

void dbgprintf(const char* format, ...)
{
    char text[2048];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (sim::attached)
        sim::attached->debugText += text;
}

} // namespace kernel

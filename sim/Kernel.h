#pragma once

#include "platform/Kernel.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace sim {

/// The real-time kernel, with two processes: the caller's, and the module's main process. Only one of them runs at a
/// time. The calls of platform/Kernel.h reach the kernel that was made, or attached, last; both processes use them.
/// The main process has the higher priority: a `send` to it returns when it waits again, and rethrows what ended it.
class Kernel {
public:
    static constexpr kernel::Process kHostProcess = 1;
    static constexpr kernel::Process kMainProcess = 2;

    Kernel();
    Kernel(const Kernel&) = delete;
    Kernel& operator=(const Kernel&) = delete;
    ~Kernel();

    void Attach();

    /// Runs `body` as the main process until it first waits.
    void Start(std::function<void()> body);
    /// Unwinds the main process from where it waits, and drops the signals that it has not taken.
    void Kill();
    bool IsRunning() const { return m_running; }

    /// The next signal for the host, or NULL. The host's `receive` throws std::logic_error instead.
    kernel::Signal* Poll();
    /// Signal buffers that have not been freed.
    std::size_t BuffersHeld() const { return m_buffers.size(); }
    u32 SizeOf(const kernel::Signal* signal) const { return m_buffers.at(signal).bytes; }

    /// The debug channel.
    std::string debugText;

    // Behind platform/Kernel.h

    kernel::Signal* Allocate(u32 bytes, u32 number);
    void Free(kernel::Signal* signal);
    void Send(kernel::Signal* signal, kernel::Process to);
    kernel::Signal* Receive(const u32* selection);
    kernel::Process SenderOf(const kernel::Signal* signal) const { return m_buffers.at(signal).sender; }
    kernel::Process Current() const { return m_current; }
    void Stop(kernel::Process process);

private:
    struct Buffer {
        std::unique_ptr<u8[]> memory;
        u32 bytes;
        kernel::Process sender;
    };

    kernel::Signal* Take(kernel::Process process, const u32* selection);
    void RunMainProcess();
    void HandOver(kernel::Process to);
    void AwaitTurn(kernel::Process process);

    std::map<const kernel::Signal*, Buffer> m_buffers;
    std::map<kernel::Process, std::deque<kernel::Signal*>> m_queues;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_turnChanged;
    kernel::Process m_current = kHostProcess;
    bool m_running = false;
    bool m_killed = false;
    std::exception_ptr m_escaped;
};

} // namespace sim

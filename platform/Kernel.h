#pragma once

#include "platform/Types.h"

// On the controller each call goes by its plain name. On a workstation two of those names belong to the C library, so
// there they stay inside the namespace.
#ifdef QL_TARGET
#define KERNEL_CALL(name) __asm__(#name)
#else
#define KERNEL_CALL(name)
#endif

/// The calls that the module makes to the real-time kernel.
namespace kernel {

using Process = u32;

/// The head of every signal buffer.
struct Signal {
    u32 number;
};

/// Waits for a signal. `selection` holds a count and that many signal numbers; a count of 0 admits any signal.
Signal* receive(const u32* selection) KERNEL_CALL(receive);
Signal* alloc(u32 bytes, u32 number) KERNEL_CALL(alloc);
/// Hands the buffer over to the receiver and clears the pointer.
void send(Signal** signal, Process to) KERNEL_CALL(send);
Process sender(Signal** signal) KERNEL_CALL(sender);
void free_buf(Signal** signal) KERNEL_CALL(free_buf);

Process current_process() KERNEL_CALL(current_process);
void stop(Process process) KERNEL_CALL(stop);

void delay(u32 milliseconds) KERNEL_CALL(delay);
/// Microseconds; wraps at 32 bits.
u32 clock() KERNEL_CALL(clock);

void dbgprintf(const char* format, ...) KERNEL_CALL(dbgprintf) __attribute__((format(printf, 1, 2)));

} // namespace kernel

using kernel::dbgprintf;

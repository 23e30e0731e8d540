#pragma once

#include "platform/Types.h"

// The processor and its bus. On the controller these are inline instructions; elsewhere they are linked in.
#ifdef QL_TARGET
#include "platform/target/Board.h"
#else
namespace platform {

u16 Read16(BoardAddress address);
u32 Read32(BoardAddress address);
void Write16(BoardAddress address, u16 value);
void Write32(BoardAddress address, u32 value);

/// Special-purpose register 638: where the processor's internal registers are mapped.
u32 ReadImmr();
/// Special-purpose register 287: the processor version in the upper half.
u32 ReadPvr();

/// Masks external interrupts and returns what RestoreInterrupts needs to undo it.
u32 MaskInterrupts();
void RestoreInterrupts(u32 state);

/// Writes back and invalidates the data-cache line that holds the address.
void FlushCacheLine(u32 address);

/// An empty loop; ten rounds take about a microsecond.
void Spin(u32 rounds);

} // namespace platform
#endif

namespace platform {

/// A memory-mapped register of 16 or 32 bits.
template <typename Word>
struct Register {
    BoardAddress address = 0;

    Word Read() const
    {
        if constexpr (sizeof(Word) == 2)
            return Read16(address);
        else
            return Read32(address);
    }

    void Write(Word value) const
    {
        if constexpr (sizeof(Word) == 2)
            Write16(address, value);
        else
            Write32(address, value);
    }

    /// Replaces the bits of `field` by `value`, in one read and one write.
    void Modify(Word field, Word value) const { Write((Read() & ~field) | value); }
    void Set(Word bits) const { Modify(0, bits); }
    void Clear(Word bits) const { Modify(bits, 0); }
    void Switch(Word bits, bool on) const { Modify(bits, on ? bits : 0); }
};

using Reg16 = Register<u16>;
using Reg32 = Register<u32>;

/// Keeps external interrupts masked while it lives, if `wanted`.
class InterruptLock {
public:
    explicit InterruptLock(bool wanted = true) : m_held(wanted), m_state(wanted ? MaskInterrupts() : 0) {}
    InterruptLock(const InterruptLock&) = delete;
    InterruptLock& operator=(const InterruptLock&) = delete;
    ~InterruptLock()
    {
        if (m_held)
            RestoreInterrupts(m_state);
    }

private:
    bool m_held;
    u32 m_state;
};

} // namespace platform

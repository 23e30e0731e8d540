#pragma once

#include "platform/Types.h"

#include <initializer_list>
#include <vector>

/// What is examined of one spare word, and how it joins the verdict. With "And" codes a block is bad when all of the
/// fields are marked, with "Or" codes when any is.
enum MarkCode : u16 {
    MARK_IGNORE = 0,
    MARK_WORD_AND = 1,
    MARK_WORD_OR = 2,
    MARK_LOW_AND = 3,
    MARK_LOW_OR = 4,
    MARK_HIGH_AND = 5,
    MARK_HIGH_OR = 6,
    MARK_END = 15,
};

constexpr bool ExaminesField(u16 code)
{
    return code >= MARK_WORD_AND && code <= MARK_HIGH_OR;
}

constexpr bool JoinsByAnd(u16 code)
{
    return code % 2 == 1;
}

/// The bits of the word that a code from 1 to 6 does not look at.
constexpr u16 IgnoredBits(u16 code)
{
    return code <= MARK_WORD_OR ? 0x0000 : code <= MARK_LOW_OR ? 0xFF00 : 0x00FF;
}

/// Says how a device marks a bad block: a code for each word of the spare area, up to the end code.
class SpecialBBMarkDescriptor {
public:
    /// No descriptor: the standard mark applies.
    SpecialBBMarkDescriptor() = default;
    /// Has room for `positions` spare words, and examines those of `marked` with `code`.
    explicit SpecialBBMarkDescriptor(u32 positions, MarkCode code = MARK_IGNORE,
                                     std::initializer_list<u32> marked = {});

    /// False, and nothing changed, for a position that there is no room for.
    bool Set(u32 position, MarkCode code);

    /// Once all is set, moves the end code back to `position`. That changes no verdict, only the number of codes that
    /// the refusal of an image names.
    void EndAt(u32 position);

    /// The list, whose end code follows the last examined word; NULL for no descriptor. A list that examines nothing
    /// has one ignored word.
    const u16* Codes() const { return m_codes.empty() ? nullptr : m_codes.data(); }

private:
    u32 m_positions = 0;
    std::vector<u16> m_codes;
};

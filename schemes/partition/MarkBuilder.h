#pragma once

#include "bbm/BadBlockMgr.h"

/// Builds descriptors under which a block is bad when all of the named spare words are marked. A position outside the
/// spare area is left out, with a line in the event log.
class MarkBuilder {
public:
    using Positions = std::vector<u32>;

    /// Error 553 unless a word has one or two bytes.
    MarkBuilder(FlashProgAPI& host, u32 wordBytes, u32 mainWords, u32 spareWords);

    /// Examines the bytes of the first list on an 8-bit bus, the whole words of the second on a 16-bit bus.
    SpecialBBMarkDescriptor Fixed(const Positions& on8Bit, const Positions& on16Bit) const;
    /// Spare words 0 and 5, the two places of a small page's factory mark.
    SpecialBBMarkDescriptor SmallPage() const { return Fixed({0, kSmallPageMark}, {0, kSmallPageMark}); }
    /// Examines `positions`, and the word that the user names by "Special BB Mark Valid" and "Bad Block Marker
    /// Offset". With such a word, "Bad Block Mark Masks" can narrow all of them to one half of a 16-bit word.
    SpecialBBMarkDescriptor WithUserMark(Positions positions) const;
    /// The same for spare word 0 and, on a page of 512 bytes, word 5.
    SpecialBBMarkDescriptor WithUserMark() const;

    static constexpr u32 kSmallPageMark = 5;

private:
    SpecialBBMarkDescriptor Build(const Positions& positions, MarkCode code) const;
    MarkCode WholeWord() const { return m_wordBytes == 2 ? MARK_WORD_AND : MARK_LOW_AND; }

    FlashProgAPI& m_host;
    u32 m_wordBytes;
    u32 m_mainWords;
    u32 m_spareWords;
};

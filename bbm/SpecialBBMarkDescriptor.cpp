#include "bbm/SpecialBBMarkDescriptor.h"

SpecialBBMarkDescriptor::SpecialBBMarkDescriptor(u32 positions, MarkCode code, std::initializer_list<u32> marked)
    : m_positions(positions), m_codes{MARK_IGNORE, MARK_END}
{
    for (u32 position : marked)
        Set(position, code);
}

bool SpecialBBMarkDescriptor::Set(u32 position, MarkCode code)
{
    if (position >= m_positions)
        return false;
    m_codes.pop_back();
    if (position >= m_codes.size())
        m_codes.resize(position + 1, MARK_IGNORE);
    m_codes[position] = code;
    while (m_codes.size() > 1 && m_codes.back() == MARK_IGNORE)
        m_codes.pop_back();
    m_codes.push_back(MARK_END);
    return true;
}

void SpecialBBMarkDescriptor::EndAt(u32 position)
{
    if (position >= m_codes.size())
        m_codes.insert(m_codes.end() - 1, position + 1 - m_codes.size(), MARK_IGNORE);
}

#include "sim/qlsim/TomlGuard.h"

#include <cstdio>
#include <vector>

namespace qlsim {
namespace {

/// Follows a document's keys and brackets, stepping over strings and comments, up to the first hazard.
class HazardScan {
public:
    explicit HazardScan(std::string_view text) : m_text(text) {}

    std::optional<TomlHazard> Run()
    {
        while (!m_found && m_at < m_text.size()) {
            const char c = m_text[m_at++];
            switch (c) {
            case '\n':
                ++m_line;
                if (m_frames.empty())
                    StartKey();
                break;
            case '#':
                SkipComment();
                break;
            case '"':
            case '\'':
                SkipString(c);
                break;
            case '.':
                if (m_inKey)
                    AddKeyPart();
                break;
            case '=':
                if (m_inKey)
                    EndKey();
                break;
            case ',':
                if (!m_frames.empty() && m_frames.back().table)
                    StartKey();
                break;
            case '[':
                if (m_frames.empty() && m_inKey && m_keyParts == 1)
                    ReadHeader();
                else if (!m_inKey)
                    Open(false);
                break;
            case '{':
                if (!m_inKey)
                    Open(true);
                break;
            case ']':
            case '}':
                Close();
                break;
            case ' ':
            case '\t':
            case '\r':
                break;
            default:
                if (!m_inKey)
                    SkipBareValue();
                else if (static_cast<unsigned char>(c) >= 0x80)
                    CheckCharacter(m_at - 1);
            }
        }
        return std::move(m_found);
    }

private:
    struct Frame {
        unsigned level; ///< of the array or table itself
        bool table;
        unsigned outerKeyParts; ///< of the key whose value it is, in the container around it
    };

    /// Of the value that the key being read, or last read, names.
    unsigned KeyLevel() const { return ContainerLevel() + m_keyParts; }

    /// Of the table or array that holds the key or value at hand.
    unsigned ContainerLevel() const { return m_frames.empty() ? m_sectionLevel : m_frames.back().level; }

    void StartKey()
    {
        m_inKey = true;
        m_keyParts = 1;
    }

    void AddKeyPart()
    {
        if (++m_keyParts > kMaxKeyParts)
            Found("a key has more than " + std::to_string(kMaxKeyParts) + " parts, the most that qlsim reads");
    }

    /// The library makes the tables of a key once it has read all of it.
    void EndKey()
    {
        m_inKey = false;
        if (KeyLevel() > kMaxNesting)
            Found(Deeper());
    }

    void Open(bool table)
    {
        const unsigned level = (m_frames.empty() || m_frames.back().table ? KeyLevel() : ContainerLevel()) + 1;
        if (level > kMaxNesting)
            return Found(Deeper());
        m_frames.push_back({level, table, m_keyParts});
        if (table)
            StartKey();
    }

    void Close()
    {
        if (m_frames.empty())
            return;
        m_keyParts = m_frames.back().outerKeyParts;
        m_frames.pop_back();
        // What follows a value is a comma, the end of its container, or the end of the line.
        m_inKey = false;
    }

    /// `[a.b]` or `[[a.b]]`, at the start of a line; the keys below it start from its level.
    void ReadHeader()
    {
        const bool ofArray = m_at < m_text.size() && m_text[m_at] == '[';
        m_at += ofArray;
        m_keyParts = 1;
        m_sectionLevel = 0;
        while (!m_found && m_at < m_text.size()) {
            const char c = m_text[m_at++];
            if (c == '"' || c == '\'')
                SkipString(c);
            else if (c == '.')
                AddKeyPart();
            else if (static_cast<unsigned char>(c) >= 0x80)
                CheckCharacter(m_at - 1);
            else if (c == ']' || c == '\n') {
                m_at -= c == '\n';
                break;
            }
        }
        m_sectionLevel = m_keyParts + ofArray;
        m_inKey = false;
        if (!m_found && m_sectionLevel > kMaxNesting)
            Found(Deeper());
    }

    void SkipComment()
    {
        while (m_at < m_text.size() && m_text[m_at] != '\n')
            ++m_at;
    }

    /// From just behind the opening quote to just behind the closing one. A string that a line end cuts short ends
    /// there, which the library refuses.
    void SkipString(char quote)
    {
        const bool basic = quote == '"';
        const std::string_view three(quote == '"' ? R"(""")" : "'''");
        const bool multiline = m_text.substr(m_at - 1, 3) == three;
        if (multiline)
            m_at += 2;
        while (m_at < m_text.size()) {
            const char c = m_text[m_at++];
            if (c == '\\' && basic && multiline) {
                SkipLineEnd();
            } else if (c == '\\' && basic && m_at < m_text.size() && m_text[m_at] != '\n') {
                ++m_at;
            } else if (c == '\n' && !multiline) {
                --m_at;
                return;
            } else if (c == '\n') {
                ++m_line;
            } else if (c == quote && !multiline) {
                return;
            } else if (c == quote && m_text.substr(m_at - 1, 3) == three) {
                // Up to two quotes more belong to the string.
                m_at += 2;
                for (int more = 0; more < 2 && m_at < m_text.size() && m_text[m_at] == quote; ++more)
                    ++m_at;
                return;
            }
        }
    }

    /// A value that is no text, list or table: a number, a date, true or false. Before it knows which, the library
    /// looks at each of its characters up to the first that may end a value, quotes included, as it does outside
    /// texts.
    void SkipBareValue()
    {
        for (--m_at; !m_found && m_at < m_text.size(); ++m_at) {
            const char c = m_text[m_at];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ']' || c == '}' || c == ',' || c == '#')
                return;
            if (static_cast<unsigned char>(c) >= 0x80)
                CheckCharacter(m_at);
        }
    }

    /// Behind a backslash in a multi-line text: the escaped character, or the white space of a line end, which the
    /// library skips up to the next character that it then checks as it does one outside texts.
    void SkipLineEnd()
    {
        const std::size_t start = m_at;
        while (m_at < m_text.size() &&
               (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\n' || m_text[m_at] == '\r'))
            m_line += m_text[m_at++] == '\n';
        if (m_at < m_text.size() && static_cast<unsigned char>(m_text[m_at]) >= 0x80)
            CheckCharacter(m_at);
        else if (m_at == start && m_at < m_text.size())
            ++m_at;
    }

    /// toml++ 3.3.0 takes parts of three ranges of characters for impossible where it looks for white space, which is
    /// undefined behaviour: outside texts and comments, and behind a backslash in a multi-line text.
    void CheckCharacter(std::size_t at)
    {
        const auto byte = [&](std::size_t offset) -> char32_t {
            return at + offset < m_text.size() ? static_cast<unsigned char>(m_text[at + offset]) & 0x3F : 0;
        };
        const auto lead = static_cast<unsigned char>(m_text[at]);
        char32_t c = 0;
        if (lead >= 0xC0 && lead < 0xE0)
            c = (char32_t{lead} & 0x1F) << 6 | byte(1);
        else if (lead >= 0xE0 && lead < 0xF0)
            c = (char32_t{lead} & 0x0F) << 12 | byte(1) << 6 | byte(2);
        if ((c >= 0xA1 && c <= 0x499) || (c >= 0x2C8E && c <= 0x3087 && c != 0x3000) || (c >= 0xFBA6 && c <= 0xFEFE)) {
            char name[16];
            std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
            Found(std::string("the TOML library cannot read character ") + name + " here");
        }
    }

    std::string Deeper() const
    {
        return "keys, tables and lists nest more than " + std::to_string(kMaxNesting) +
               " levels deep, the most that qlsim reads";
    }

    void Found(std::string reason) { m_found = TomlHazard{m_line, std::move(reason)}; }

    std::string_view m_text;
    std::size_t m_at = 0;
    unsigned m_line = 1;
    std::vector<Frame> m_frames;
    unsigned m_sectionLevel = 0;
    bool m_inKey = true;
    unsigned m_keyParts = 1;
    std::optional<TomlHazard> m_found;
};

} // namespace

std::optional<TomlHazard> FindTomlHazard(std::string_view text)
{
    return HazardScan(text).Run();
}

} // namespace qlsim

/*
 * Parses ".env" text into key and value pairs in one forward pass. parse_dotenv drops a leading
 * byte-order mark and normalises the line ends, and Reader then owns that copy and walks it with a
 * byte offset, m_at, and a matching line number, m_line. Each successful read_line call consumes
 * one line, or several when a quoted value spans them, and moves both on together. The first
 * failure ends the pass.
 */
#include "config/dotenv_parser.h"

namespace quarn::config {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\f' || c == '\v';
}

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && is_blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// LF, CRLF and a lone CR all end a line.
std::string normalise_line_ends(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            // The CR has already produced its newline, so the LF of a CRLF pair is skipped:
            // "a\r\nb" becomes "a\nb" and counts as one line end.
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

class Reader {
  public:
    explicit Reader(std::string text) : m_text(std::move(text)) {}

    DotenvContent read() {
        DotenvContent content;
        while (m_at < m_text.size()) {
            // A definition may span lines; a fault is reported where it starts.
            const size_t first_line = m_line;
            if (!read_line(content)) {
                content.malformed_line = first_line;
                break;
            }
        }
        return content;
    }

  private:
    size_t line_end(size_t from) const {
        const size_t end = m_text.find('\n', from);
        return end == std::string::npos ? m_text.size() : end;
    }

    // Moves to the byte after the newline at `end`, or to the end of the text. It counts the
    // newlines crossed before `end` and then one for `end` itself, so a quoted value over three
    // lines advances m_line by 3.
    void move_past(size_t end) {
        for (size_t i = m_at; i < end && i < m_text.size(); ++i)
            m_line += m_text[i] == '\n';
        m_at = end < m_text.size() ? end + 1 : m_text.size();
        ++m_line;
    }

    // False when the line is malformed.
    bool read_line(DotenvContent& content) {
        const size_t end = line_end(m_at);
        std::string_view line = std::string_view(m_text).substr(m_at, end - m_at);
        const std::string_view body = trim_blanks(line);
        if (body.empty() || body.front() == '#') {
            move_past(end);
            return true;
        }
        // `body` is a view into the same text as `line`, so the pointer difference is the number
        // of leading blanks.
        size_t key_start = m_at + static_cast<size_t>(body.data() - line.data());
        // A blank must follow the word, so "export=1" and "exported=1" keep their keys whole.
        if (body.starts_with("export") && body.size() > 6 && is_blank(body[6])) {
            key_start += 6;
            while (key_start < end && is_blank(m_text[key_start]))
                ++key_start;
        }
        const size_t equals = m_text.find('=', key_start);
        // The search can run on into a later line, so a '=' at or past `end` does not count. A
        // line without its own '=' is skipped, not treated as malformed.
        if (equals == std::string::npos || equals >= end) {
            move_past(end);
            return true;
        }
        const std::string_view key =
            trim_blanks(std::string_view(m_text).substr(key_start, equals - key_start));
        // A blank inside the key, as in "A B=1", makes the line malformed, and so does a NUL byte.
        if (key.empty() || key.find_first_of(" \t\f\v") != std::string_view::npos ||
            key.find('\0') != std::string_view::npos)
            return false;

        size_t value_start = equals + 1;
        while (value_start < end && is_blank(m_text[value_start]))
            ++value_start;
        std::optional<std::string> value;
        // Unquoted reading starts right after the '=', not at value_start, so that in "K= #x" the
        // blank before '#' is still seen and the value is empty, while "K=#x" keeps "#x".
        if (value_start < end && (m_text[value_start] == '\'' || m_text[value_start] == '"'))
            value = read_quoted(value_start);
        else
            value = read_unquoted(equals + 1, end);
        if (!value || value->find('\0') != std::string::npos)
            return false;
        // `key` still points into m_text, which the reading does not modify.
        content.definitions.emplace_back(std::string(key), std::move(*value));
        return true;
    }

    std::string read_unquoted(size_t from, size_t end) {
        std::string_view raw = std::string_view(m_text).substr(from, end - from);
        // A '#' starts a comment only after white space; "a#b" keeps it.
        for (size_t i = 1; i < raw.size(); ++i) {
            if (raw[i] == '#' && is_blank(raw[i - 1])) {
                raw = raw.substr(0, i);
                break;
            }
        }
        move_past(end);
        return std::string(trim_blanks(raw));
    }

    // The value between the quotes at `open`, which may span lines; nothing
    // when the quote is never closed or the closing line has more than a comment.
    std::optional<std::string> read_quoted(size_t open) {
        const char quote = m_text[open];
        std::string value;
        size_t i = open + 1;
        for (; i < m_text.size() && m_text[i] != quote; ++i) {
            if (quote == '"' && m_text[i] == '\\' && i + 1 < m_text.size()) {
                const char next = m_text[++i];
                switch (next) {
                case 'n':
                    value += '\n';
                    break;
                case 'r':
                    value += '\r';
                    break;
                case 't':
                    value += '\t';
                    break;
                case '"':
                case '\\':
                    value += next;
                    break;
                // An unknown escape keeps its backslash, so "\d" stays two characters.
                default:
                    value += '\\';
                    value += next;
                }
                continue;
            }
            value += m_text[i];
        }
        if (i >= m_text.size())
            return std::nullopt;
        const size_t end = line_end(i);
        const std::string_view rest = trim_blanks(std::string_view(m_text).substr(i + 1, end - i - 1));
        if (!rest.empty() && rest.front() != '#')
            return std::nullopt;
        move_past(end);
        return value;
    }

    std::string m_text;
    size_t m_at = 0;
    size_t m_line = 1;
};

} // namespace

DotenvContent parse_dotenv(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    return Reader(normalise_line_ends(text)).read();
}

} // namespace quarn::config

#pragma once

#include "base/result.h"
#include "url/url_record.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::url {

// The basic URL parser: a state machine over the input's code points.
class UrlParser {
  public:
    static Result<UrlRecord> parse(std::string_view input, const UrlRecord* base);

  private:
    enum class State {
        scheme_start,
        scheme,
        no_scheme,
        special_relative_or_authority,
        path_or_authority,
        relative,
        relative_slash,
        special_authority_slashes,
        special_authority_ignore_slashes,
        authority,
        host,
        port,
        file,
        file_slash,
        file_host,
        path_start,
        path,
        opaque_path,
        query,
        fragment,
    };

    // Stands for the end of the input; no code point has this value.
    static constexpr char32_t eof = 0xFFFFFFFF;

    UrlParser(std::u32string input, const UrlRecord* base);
    Result<UrlRecord> run();
    Result<void> step(char32_t c);

    Result<void> scheme_start_state(char32_t c);
    Result<void> scheme_state(char32_t c);
    Result<void> no_scheme_state(char32_t c);
    void special_relative_or_authority_state(char32_t c);
    void relative_state(char32_t c);
    void relative_slash_state(char32_t c);
    Result<void> authority_state(char32_t c);
    Result<void> host_state(char32_t c);
    Result<void> port_state(char32_t c);
    void file_state(char32_t c);
    void file_slash_state(char32_t c);
    Result<void> file_host_state(char32_t c);
    void path_start_state(char32_t c);
    void path_state(char32_t c);
    void opaque_path_state(char32_t c);
    void query_state(char32_t c);
    void fragment_state(char32_t c);

    // The input after the current code point.
    std::u32string_view remaining() const;
    bool remaining_starts_with(char32_t c) const;
    // Whether the input from the current code point on starts with a drive letter.
    bool starts_with_windows_drive_letter() const;
    // "/", or "\" in a special URL.
    bool is_slash(char32_t c) const;
    // Where an authority or path segment ends.
    bool ends_component(char32_t c) const;
    void copy_authority_from_base();

    std::u32string m_input;
    const UrlRecord* m_base;
    UrlRecord m_url;
    State m_state = State::scheme_start;
    std::u32string m_buffer;
    // Signed, because starting over moves it to just before the first code point.
    std::ptrdiff_t m_pointer = 0;
    bool m_at_sign_seen = false;
    bool m_inside_brackets = false;
    bool m_password_token_seen = false;
};

} // namespace platform::url

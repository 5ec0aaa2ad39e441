// The general syntax of a job: escape sequences with a parameterised
// character, a group character (absent in some, such as Universal Exit
// Language, ESC%-12345X) and parameters (a value and a letter; lower case
// continues the sequence, upper case ends it); two-character escape
// sequences; and the bytes between them: PJL lines, form feeds and other
// text. A parameter that carries data ("W") gives the number of data bytes
// that follow it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace decode {

struct Parameter {
    std::string_view value;       // as written: sign, digits, decimal point (in the job's bytes)
    char letter = 0;              // as written; upper case for the last one
    std::size_t data_offset = 0;  // data carried by a "W" parameter
    std::size_t data_length = 0;

    double number() const;  // the value, 0 when empty
    char key() const;       // the letter in lower case
};

struct Command {
    enum class Kind {
        sequence,        // ESC, parameterised and group characters, parameters
        short_sequence,  // ESC and one character, such as ESCE
        pjl_line,        // "@PJL" up to and including its line feed
        form_feed,       // byte 12
        text,            // any other bytes outside escape sequences
    };
    Kind kind = Kind::sequence;
    std::size_t offset = 0;  // of the escape byte, or of the text
    std::size_t length = 0;  // bytes of a PJL line, form feed or text
    char parameterised = 0;  // '*', '&', '%'
    char group = 0;          // 'r', 'b', ... ; 0 when absent; the one character of a short sequence
    std::span<const Parameter> parameters;

    bool is_sequence(char p, char g) const { return kind == Kind::sequence && parameterised == p && group == g; }
    bool is_universal_exit() const;
    bool is_printer_reset() const { return kind == Kind::short_sequence && group == 'E'; }

    // "ESC*r3s2T": the escape byte as ESC, parameters as written, no data;
    // "FF" for a form feed and "(N bytes)" for a PJL line or text. Appended
    // to `out`.
    void append_readable(std::string& out) const;
};

// A job split into commands. Their parameters live in one array here and
// their values in the job's bytes, which must outlive it; it may be moved
// but not copied.
struct ParsedJob {
    std::vector<Command> commands;
    std::vector<Parameter> parameters;

    ParsedJob() = default;
    ParsedJob(ParsedJob&&) = default;
    ParsedJob& operator=(ParsedJob&&) = default;
    ParsedJob(const ParsedJob&) = delete;
};

// Splits a whole job into commands; refuses a malformed or truncated one
// with "at byte N: ...".
ParsedJob parse_job(std::span<const std::uint8_t> job);

}  // namespace decode

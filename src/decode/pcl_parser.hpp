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

namespace decode {

struct Parameter {
    std::string_view value;       // as written: sign, digits, decimal point (in the job's bytes)
    char letter = 0;              // as written; upper case for the last one
    std::size_t data_offset = 0;  // data carried by a "W" parameter
    std::size_t data_length = 0;

    double number() const;  // the value, 0 when empty
    char key() const;       // the letter in lower case
};

// A sequence's parameters, read from the job's bytes as they are walked:
// a sequence of millions of parameters costs no memory of its own.
class Parameters {
public:
    class Iterator {
    public:
        Iterator(std::span<const std::uint8_t> job, std::size_t at, std::size_t left);
        const Parameter& operator*() const { return current_; }
        const Parameter* operator->() const { return &current_; }
        Iterator& operator++();
        bool operator==(const Iterator& other) const { return left_ == other.left_; }

    private:
        std::span<const std::uint8_t> job_;
        std::size_t next_;  // the byte after the current parameter and its data
        std::size_t left_;  // parameters from the current one on
        Parameter current_;
    };

    Parameters() = default;
    Parameters(std::span<const std::uint8_t> job, std::size_t first, std::size_t count)
        : job_(job), first_(first), count_(count) {}
    Iterator begin() const { return {job_, first_, count_}; }
    Iterator end() const { return {job_, first_, 0}; }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    Parameter front() const { return *begin(); }

private:
    std::span<const std::uint8_t> job_;
    std::size_t first_ = 0;
    std::size_t count_ = 0;
};

struct Command {
    enum class Kind : std::uint8_t {
        sequence,        // ESC, parameterised and group characters, parameters
        short_sequence,  // ESC and one character, such as ESCE
        pjl_line,        // "@PJL" up to and including its line feed
        form_feed,       // byte 12
        text,            // any other bytes outside escape sequences
    };
    Kind kind = Kind::sequence;
    std::size_t offset = 0;  // of the escape byte, or of the text
    std::size_t length = 0;  // bytes of the whole command, data included
    char parameterised = 0;  // '*', '&', '%'
    char group = 0;          // 'r', 'b', ... ; 0 when absent; the one character of a short sequence
    Parameters parameters;

    bool is_sequence(char p, char g) const { return kind == Kind::sequence && parameterised == p && group == g; }
    bool is_universal_exit() const;
    bool is_printer_reset() const { return kind == Kind::short_sequence && group == 'E'; }

    // "ESC*r3s2T": the escape byte as ESC, parameters as written, no data;
    // "FF" for a form feed and "(N bytes)" for a PJL line or text. Appended
    // to `out`.
    void append_readable(std::string& out) const;
};

// Splits a job into commands, one at a time, so that a job of millions of
// commands costs no more memory than one; refuses a malformed or truncated
// one with "at byte N: ...". The job's bytes must outlive the reader and
// the commands it gives.
class CommandReader {
public:
    explicit CommandReader(std::span<const std::uint8_t> job) : job_(job) {}
    // The next command; false after the last.
    bool next(Command& command);

private:
    std::span<const std::uint8_t> job_;
    std::size_t at_ = 0;
};

}  // namespace decode

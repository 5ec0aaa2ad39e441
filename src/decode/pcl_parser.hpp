// The general syntax of a PCL job: escape sequences with a parameterised
// character, a group character and parameters (a value and a letter; lower
// case continues the sequence, upper case ends it), two-character escape
// sequences, and text between them. A parameter that carries data ("W")
// gives the number of data bytes that follow it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace decode {

struct Parameter {
    std::string value;            // as written: sign, digits, decimal point
    char letter = 0;              // as written; upper case for the last one
    std::size_t data_offset = 0;  // data carried by a "W" parameter
    std::size_t data_length = 0;

    double number() const;  // the value, 0 when empty
    char key() const;       // the letter in lower case
};

struct Command {
    std::size_t offset = 0;  // of the escape byte, or of the text
    bool is_text = false;    // bytes outside any escape sequence
    std::size_t text_length = 0;
    char parameterised = 0;  // '*', '&', ... ; 0 for a two-character sequence
    char group = 0;          // 'r', 'b', ... ; the final character of a two-character sequence
    std::vector<Parameter> parameters;

    // "ESC*r3s2T": the escape byte as ESC, parameters as written, no data.
    std::string readable() const;
};

// Splits a whole job into commands; refuses a malformed or truncated one
// with "at byte N: ...".
std::vector<Command> parse_job(std::span<const std::uint8_t> job);

}  // namespace decode

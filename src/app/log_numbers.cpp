/*
 * Walks a printf-style message once, copying plain text and formatting each conversion with the
 * argument it takes from the list. Numbers and pointers go through snprintf, with the conversion
 * rebuilt piece by piece as it is parsed; strings are escaped and appended directly. A last pass
 * doubles each '%' of the finished text, so that a second formatting gives it back unchanged.
 * Arguments must be taken in the order and with the types the format names, since a va_list cannot
 * tell a wrong read.
 */
#include "app/log_numbers.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// A string argument as PAPPL writes it: control characters, backslashes and
// quotes escaped.
void append_escaped(std::string& out, const char* value) {
    // A null string is written as "(null)", since the loop below reads through the pointer.
    if (value == nullptr) value = "(null)";
    for (; *value != '\0'; ++value) {
        // Read as unsigned, bytes from 0x80 up (UTF-8 text) count as above ' ' and are copied as
        // they are.
        const int c = static_cast<unsigned char>(*value);
        if (c >= ' ' && c != 0x7f && c != '\\' && c != '\'' && c != '"') {
            out.push_back(static_cast<char>(c));
            continue;
        }
        out.push_back('\\');
        switch (c) {
            case '\\': out.push_back('\\'); break;
            case '\'': out.push_back('\''); break;
            case '"': out.push_back('"'); break;
            case '\n': out.push_back('n'); break;
            case '\r': out.push_back('r'); break;
            case '\t': out.push_back('t'); break;
            default:
                // Three octal digits, zeros kept: escape (27) becomes \033, delete (127) becomes
                // \177.
                out.push_back(static_cast<char>('0' + c / 64));
                out.push_back(static_cast<char>('0' + (c / 8) % 8));
                out.push_back(static_cast<char>('0' + c % 8));
        }
    }
}

// One conversion formatted with the C library, whole.
template <typename Value>
void append_formatted(std::string& out, const std::string& conversion, Value value) {
    char text[512];
    const int n = std::snprintf(text, sizeof text, conversion.c_str(), value);
    // snprintf returns the length the whole text would have had, so the count is held to the 511
    // characters that fit; a negative result, an error, appends nothing.
    if (n > 0) out.append(text, std::min(static_cast<std::size_t>(n), sizeof text - 1));
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// PAPPL's conversions: flags " -+#'", a width and a precision (either may
// be *), a size (h, l, ll, L), then the type; anything else is copied.
std::string app::log_text(const char* format, std::va_list arguments) {
    std::string text;
    const char* m = format;
    while (*m != '\0') {
        if (*m != '%') {
            text.push_back(*m++);
            continue;
        }
        std::string conversion(1, *m++);
        if (*m == '%') {
            text.push_back(*m++);
            continue;
        }
        // The end of the format is tested first because strchr also finds the closing zero, which
        // would carry the scan past the end.
        if (*m != '\0' && std::strchr(" -+#'", *m) != nullptr) conversion.push_back(*m++);
        int width = 0;
        if (*m == '*') {
            ++m;
            // The width comes before the value in the list and is written into the conversion as
            // digits, so that snprintf needs the value alone: "%*d" with 5 and 42 is formatted as
            // "%5d".
            width = va_arg(arguments, int);
            conversion += std::to_string(width);
        } else {
            while (is_digit(*m)) {
                width = width * 10 + (*m - '0');
                conversion.push_back(*m++);
            }
        }
        if (*m == '.') {
            conversion.push_back(*m++);
            if (*m == '*') {
                ++m;
                conversion += std::to_string(va_arg(arguments, int));
            } else {
                while (is_digit(*m)) conversion.push_back(*m++);
            }
        }
        char size = 0;
        if (m[0] == 'l' && m[1] == 'l') {
            // 'L' stands for both spellings of long long, so that one test below picks the
            // argument's type.
            size = 'L';
            conversion += "ll";
            m += 2;
        } else if (*m == 'h' || *m == 'l' || *m == 'L') {
            size = *m;
            conversion.push_back(*m++);
        }
        // A format that ends inside a conversion loses that conversion; the text before it is
        // kept.
        if (*m == '\0') break;
        const char type = *m++;
        conversion.push_back(type);
        switch (type) {
            case 'E':
            case 'G':
            case 'e':
            case 'f':
            case 'g': append_formatted(text, conversion, va_arg(arguments, double)); break;
            case 'B':
            case 'X':
            case 'b':
            case 'd':
            case 'i':
            case 'o':
            case 'u':
            case 'x':
                if (size == 'L') {
                    append_formatted(text, conversion, va_arg(arguments, long long));
                } else if (size == 'l') {
                    append_formatted(text, conversion, va_arg(arguments, long));
                } else {
                    // A short argument arrives promoted to int; the 'h' kept in the conversion
                    // makes snprintf narrow it again.
                    append_formatted(text, conversion, va_arg(arguments, int));
                }
                break;
            case 'p': append_formatted(text, "%p", va_arg(arguments, void*)); break;
            case 'c':
                // With a width above 1 the argument is a pointer to that many characters, not one
                // character: the width is then a byte count, and the bytes need no closing zero.
                if (width <= 1) {
                    text.push_back(static_cast<char>(va_arg(arguments, int)));
                } else {
                    text.append(va_arg(arguments, const char*), static_cast<std::size_t>(width));
                }
                break;
            case 's': append_escaped(text, va_arg(arguments, const char*)); break;
            // An unknown type takes no argument, as its size cannot be known.
            default: text += conversion;
        }
    }
    // "50%" leaves here as "50%%". This is done on the finished text, so that a '%' that came from
    // an argument is doubled too.
    std::string doubled;
    doubled.reserve(text.size());
    for (char c : text) {
        doubled.push_back(c);
        if (c == '%') doubled.push_back('%');
    }
    return doubled;
}

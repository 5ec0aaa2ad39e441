#include "decode/pcl_parser.hpp"

#include <cstdlib>

#include "pixmap/failure.hpp"

namespace decode {

namespace {

constexpr std::uint8_t kEsc = 0x1B;

bool is_parameterised(int c) { return c >= 0x21 && c <= 0x2F; }
// Group characters and the letters of parameters that continue a sequence
// share one range, as do the letters that end it.
bool is_lower(int c) { return c >= 0x60 && c <= 0x7E; }
bool is_upper(int c) { return c >= 0x40 && c <= 0x5E; }
bool is_value(int c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

[[noreturn]] void malformed(std::size_t at, const std::string& what) {
    pixmap::fail("at byte " + std::to_string(at) + ": " + what);
}

}  // namespace

double Parameter::number() const { return value.empty() ? 0.0 : std::strtod(value.c_str(), nullptr); }

char Parameter::key() const { return is_upper(letter) ? static_cast<char>(letter + 0x20) : letter; }

std::string Command::readable() const {
    std::string s = is_text ? "(" : "ESC";
    if (is_text) return s + std::to_string(text_length) + " bytes of text)";
    if (parameterised == 0) return s + group;
    s += parameterised;
    s += group;
    for (const Parameter& p : parameters) s += p.value + p.letter;
    return s;
}

std::vector<Command> parse_job(std::span<const std::uint8_t> job) {
    std::vector<Command> commands;
    std::size_t i = 0;
    const std::size_t n = job.size();
    while (i < n) {
        Command c;
        c.offset = i;
        if (job[i] != kEsc) {
            c.is_text = true;
            while (i < n && job[i] != kEsc) ++i;
            c.text_length = i - c.offset;
            commands.push_back(std::move(c));
            continue;
        }
        if (++i >= n) malformed(c.offset, "the job ends inside an escape sequence");
        if (!is_parameterised(job[i])) {
            if (job[i] < 0x30 || job[i] > 0x7E) malformed(c.offset, "not an escape sequence");
            c.group = static_cast<char>(job[i++]);
            commands.push_back(std::move(c));
            continue;
        }
        c.parameterised = static_cast<char>(job[i++]);
        if (i >= n) malformed(c.offset, "the job ends inside an escape sequence");
        if (!is_lower(job[i])) malformed(c.offset, "escape sequence without a group character");
        c.group = static_cast<char>(job[i++]);
        for (;;) {
            Parameter p;
            while (i < n && is_value(job[i]) && p.value.size() < 32) p.value.push_back(static_cast<char>(job[i++]));
            if (i >= n) malformed(c.offset, "the job ends inside an escape sequence");
            if (!is_lower(job[i]) && !is_upper(job[i])) malformed(c.offset, "malformed parameter");
            p.letter = static_cast<char>(job[i++]);
            if (p.key() == 'w') {
                const double count = p.number();
                if (!(count >= 0) || count > static_cast<double>(n - i)) {
                    malformed(c.offset, "a byte count past the end of the job");
                }
                p.data_offset = i;
                p.data_length = static_cast<std::size_t>(count);
                i += p.data_length;
            }
            const bool last = is_upper(p.letter);
            c.parameters.push_back(std::move(p));
            if (last) break;
        }
        commands.push_back(std::move(c));
    }
    return commands;
}

}  // namespace decode

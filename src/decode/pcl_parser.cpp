#include "decode/pcl_parser.hpp"

#include <cstdlib>
#include <string_view>

#include "base/failure.hpp"

namespace decode {

namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kFormFeed = 0x0C;

bool is_parameterised(int c) { return c >= 0x21 && c <= 0x2F; }
// Group characters and the letters of parameters that continue a sequence
// share one range, as do the letters that end it.
bool is_lower(int c) { return c >= 0x60 && c <= 0x7E; }
bool is_upper(int c) { return c >= 0x40 && c <= 0x5E; }
bool is_value(int c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

bool starts_pjl_line(std::span<const std::uint8_t> job, std::size_t i) {
    constexpr std::string_view kPjl = "@PJL";
    if (job.size() - i < kPjl.size()) return false;
    for (std::size_t k = 0; k < kPjl.size(); ++k) {
        if (job[i + k] != static_cast<std::uint8_t>(kPjl[k])) return false;
    }
    return true;
}

[[noreturn]] void fail_at(base::Message message, std::size_t at) { base::fail(message, {std::to_string(at)}); }

// The bytes outside escape sequences from i on: one PJL line, one form
// feed, or text up to the next of those or of an escape sequence.
Command read_between(std::span<const std::uint8_t> job, std::size_t i) {
    Command c;
    c.offset = i;
    std::size_t end = i + 1;
    if (job[i] == kFormFeed) {
        c.kind = Command::Kind::form_feed;
    } else if (starts_pjl_line(job, i)) {
        c.kind = Command::Kind::pjl_line;
        while (end < job.size() && job[end - 1] != '\n') ++end;
        if (job[end - 1] != '\n') fail_at(base::Message::job_ends_in_pjl_line, i);
    } else {
        c.kind = Command::Kind::text;
        while (end < job.size() && job[end] != kEsc && job[end] != kFormFeed && !starts_pjl_line(job, end)) ++end;
    }
    c.length = end - i;
    return c;
}

// One parameter from i on, in a sequence that starts at `offset`: its value,
// its letter and the data a "W" parameter carries. Returns the position
// after it.
std::size_t read_parameter(std::span<const std::uint8_t> job, std::size_t i, std::size_t offset, Parameter& p) {
    const std::size_t n = job.size();
    const std::size_t start = i;
    while (i < n && is_value(job[i]) && i - start < 32) ++i;
    p.value = std::string_view(reinterpret_cast<const char*>(job.data()) + start, i - start);
    if (i >= n) fail_at(base::Message::job_ends_in_sequence, offset);
    if (!is_lower(job[i]) && !is_upper(job[i])) fail_at(base::Message::malformed_parameter, offset);
    p.letter = static_cast<char>(job[i++]);
    p.data_offset = 0;
    p.data_length = 0;
    if (p.key() == 'w') {
        const double count = p.number();
        if (!(count >= 0) || count > static_cast<double>(n - i)) fail_at(base::Message::count_past_end, offset);
        p.data_offset = i;
        p.data_length = static_cast<std::size_t>(count);
        i += p.data_length;
    }
    return i;
}

// An escape sequence from the escape byte at i; `i` moves past it. Its
// parameters are checked and counted here and read again when walked.
Command read_sequence(std::span<const std::uint8_t> job, std::size_t& i) {
    const std::size_t n = job.size();
    Command c;
    c.offset = i;
    const auto ends_inside = [&] { fail_at(base::Message::job_ends_in_sequence, c.offset); };
    if (++i >= n) ends_inside();
    if (!is_parameterised(job[i])) {
        if (job[i] < 0x30 || job[i] > 0x7E) fail_at(base::Message::not_an_escape_sequence, c.offset);
        c.kind = Command::Kind::short_sequence;
        c.group = static_cast<char>(job[i++]);
        c.length = i - c.offset;
        return c;
    }
    c.parameterised = static_cast<char>(job[i++]);
    if (i >= n) ends_inside();
    if (is_lower(job[i])) {
        c.group = static_cast<char>(job[i++]);
    } else if (!is_value(job[i]) && !is_upper(job[i])) {
        fail_at(base::Message::no_group_character, c.offset);
    }
    const std::size_t first = i;
    std::size_t count = 0;
    Parameter p;
    do {
        i = read_parameter(job, i, c.offset, p);
        ++count;
    } while (!is_upper(p.letter));
    c.parameters = Parameters(job, first, count);
    c.length = i - c.offset;
    return c;
}

}  // namespace

double Parameter::number() const {
    char text[40] = {};  // values are at most 32 characters
    value.copy(text, sizeof text - 1);
    return std::strtod(text, nullptr);
}

char Parameter::key() const { return is_upper(letter) ? static_cast<char>(letter + 0x20) : letter; }

bool Command::is_universal_exit() const {
    if (!is_sequence('%', 0) || parameters.size() != 1) return false;
    const Parameter p = parameters.front();
    return p.value == "-12345" && p.letter == 'X';
}

void Command::append_readable(std::string& out) const {
    switch (kind) {
        case Kind::form_feed: out += "FF"; return;
        case Kind::pjl_line:
        case Kind::text:
            out += '(';
            out += std::to_string(length);
            out += " bytes)";
            return;
        case Kind::short_sequence:
            out += "ESC";
            out += group;
            return;
        case Kind::sequence: break;
    }
    out += "ESC";
    out += parameterised;
    if (group != 0) out += group;
    for (const Parameter& p : parameters) {
        out += p.value;
        out += p.letter;
    }
}

bool CommandReader::next(Command& command) {
    if (at_ >= job_.size()) return false;
    if (job_[at_] == kEsc) {
        command = read_sequence(job_, at_);
    } else {
        command = read_between(job_, at_);
        at_ += command.length;
    }
    return true;
}

Parameters::Iterator::Iterator(std::span<const std::uint8_t> job, std::size_t at, std::size_t left)
    : job_(job), next_(at), left_(left) {
    if (left_ > 0) next_ = read_parameter(job_, at, 0, current_);
}

Parameters::Iterator& Parameters::Iterator::operator++() {
    if (--left_ > 0) next_ = read_parameter(job_, next_, 0, current_);
    return *this;
}

}  // namespace decode

// Refusals: why a run stops. Every check that refuses a run throws one of
// these; the process entry alone turns it into a message on standard error
// and a non-zero exit status.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

namespace pixmap {

// A run refused for a reason the user can act on: bad input, a bad command
// line, a resource that ran out. The text is the message without any prefix.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A command line that does not fit the program's usage; the text is the
// usage text to show.
class UsageFailure : public Failure {
public:
    using Failure::Failure;
};

// Runs a program's work and is the one place where a refusal becomes a line
// on standard error, "PROGRAM: message" or "usage: PROGRAM usage-text", and
// an exit status: 0 when the work is done, 1 for a refusal (bad input, a bad
// command line, a failed write, memory that ran out), 2 for a fault in the
// program itself.
int run_reporting_failures(const char* program, const std::function<void()>& work);

[[noreturn]] void fail(const std::string& message);
[[noreturn]] void fail_usage(const std::string& usage_text);

// The system's description of an errno value, for messages.
std::string system_reason(int error_number);

}  // namespace pixmap

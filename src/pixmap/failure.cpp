/*
 * Refusals thrown by fail and fail_usage unwind to run_reporting_failures, where the exception's
 * type picks the prefix and exit status.
 */
#include "pixmap/failure.hpp"

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

namespace pixmap {

int run_reporting_failures(const char* program, const std::function<void()>& work) {
    // Handlers are tried in order, so derived types must precede their bases: UsageFailure before
    // Failure, std::exception last.
    try {
        work();
        return 0;
    } catch (const UsageFailure& e) {
        std::fprintf(stderr, "usage: %s %s\n", program, e.what());
    } catch (const Failure& e) {
        std::fprintf(stderr, "%s: %s\n", program, e.what());
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: out of memory\n", program);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: internal error: %s\n", program, e.what());
        return 2;
    }
    // Reached from the first three handlers only.
    return 1;
}

void fail(const std::string& message) { throw Failure(message); }

void fail_usage(const std::string& usage_text) { throw UsageFailure(usage_text); }

// Copies the text, which a later strerror call may overwrite.
std::string system_reason(int error_number) { return std::strerror(error_number); }

}  // namespace pixmap

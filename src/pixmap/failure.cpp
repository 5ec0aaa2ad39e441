#include "pixmap/failure.hpp"

#include <cstring>

namespace pixmap {

void fail(const std::string& message) { throw Failure(message); }

void fail_usage(const std::string& usage_text) { throw UsageFailure(usage_text); }

std::string system_reason(int error_number) { return std::strerror(error_number); }

}  // namespace pixmap

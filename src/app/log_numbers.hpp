// Whole numbers in the log. PAPPL 1.3.1 formats each number of a log line
// with snprintf given a negative size cast to size_t (log.c, write_log);
// the C library of Debian 13 (glibc 2.41) then leaves off the number's last
// digit: "localhost:800" for port 8000, "Page  sent". PAPPL 1.4.0 mended it.
// The program takes over PAPPL's log functions by their names (papplLog,
// papplLogClient, papplLogJob, papplLogPrinter): the message is formatted
// here as PAPPL means to (strings' control characters and quotes escaped),
// and handed on with nothing left for PAPPL to format. No accessor of
// PAPPL's is called to see first whether the level is logged: PAPPL logs
// while it holds its objects' locks, which an accessor may take.
#pragma once

#include <pappl/pappl.h>

#include <cstdarg>
#include <string>

namespace app {

// The text of a log message as PAPPL 1.3.1 means it to read, every '%'
// doubled, so that PAPPL's own formatting copies it as it is.
std::string log_text(const char* format, std::va_list arguments);

// PAPPL's log functions, taken over: the message formatted here, handed to
// the library's function `next` with nothing left for it to format.
template <typename Object>
void log_whole(void (*next)(Object*, pappl_loglevel_t, const char*, ...), Object* object, pappl_loglevel_t level,
               const char* message, std::va_list arguments) {
    if (next == nullptr || message == nullptr) return;
    next(object, level, log_text(message, arguments).c_str());
}

}  // namespace app

/*
 * Writes a job's refusals and usage texts as lines on a stream, each naming the program.
 */
#include "base/events.hpp"

namespace base {

void ProgramEvents::refusal(const std::string& message) {
    std::fprintf(stream_, "%s: %s\n", program_, message.c_str());
}

void ProgramEvents::usage(const std::string& usage_text) {
    std::fprintf(stream_, "usage: %s %s\n", program_, usage_text.c_str());
}

}  // namespace base

// One conversion from the command line to the last byte of the job:
// options, input, checks, read and count colours, plan, header, rows, end.
#pragma once

#include <cstdio>
#include <span>
#include <string>

#include "base/input.hpp"
#include "base/output.hpp"
#include "driver/job_settings.hpp"

namespace driver {

// The program: options, the one file argument or standard input, and one
// conversion to standard output with progress on standard error.
void run(std::span<const std::string> args);

// One conversion of the image in `input` into a job on `job`, settings as
// the option stage leaves them. The two progress messages go to `progress`
// (none when null). Any refusal throws base::Failure before the first
// byte of the job is written; only a failing write can come later.
void convert(base::Input& input, const JobSettings& settings, base::Output& job, std::FILE* progress);

}  // namespace driver

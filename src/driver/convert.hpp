// One conversion from the command line to the last byte of the job:
// options, input, checks, read and count colours, plan, header, rows, end.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace driver {

// Runs the whole conversion: the image comes from the one file argument or
// from standard input, the job goes to standard output and progress to
// standard error. Any refusal throws pixmap::Failure before the first byte
// of the job is written; only a failing write can come later.
void convert(std::span<const std::string> args);

// A scale turned into a destination size in decipoints: the image's size at
// the printer's raster resolution times the scale, truncated toward zero. `option` names the scale in the
// message when the size does not fit.
std::int32_t scaled_size(double scale, std::int32_t pixels, const char* option);

}  // namespace driver

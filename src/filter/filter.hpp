// The CUPS raster filter: the arguments CUPS gives every filter (job-id user
// title copies options [file]), a CUPS raster stream in, the job out. Each
// raster page becomes one page of the job through the same job writer as
// pclraster: for a PCL 5c printer one wrapper (Universal Exit Language, PJL,
// reset) around pages that each select their paper, start where the page
// header's imaging bounding box says and end in a form feed; for a PaintJet
// XL each page the PaintJet XL job and a form feed. Pages stream through one
// at a time; a page goes out whole or not at all, and a cancelled job
// (SIGTERM) is closed.
#pragma once

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/output.hpp"

namespace filter {

extern const std::string_view kUsageText;

struct Arguments {
    int copies = 1;
    std::string options;              // name=value pairs, as CUPS writes them
    std::optional<std::string> file;  // else standard input
};

// Refuses any other number of arguments than five or six with the usage
// text, and copies that are not a whole number from 1 to 9999.
Arguments parse_arguments(std::span<const std::string> args);

// Converts the raster stream on descriptor `fd` into the job on `job`,
// reporting pages on `log` the way CUPS reads it ("INFO:", "PAGE:"). Copies
// are made here only when the stream comes from a file (from standard input
// the filters before this one make them): collated when the options ask.
void convert_stream(int fd, const Arguments& arguments, base::Output& job, std::FILE* log);

// The program: arguments, the file or standard input, standard output.
void run(std::span<const std::string> args);

}  // namespace filter

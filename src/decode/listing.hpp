// A job listed in words: one line per command (its byte offset, the command
// as written, its meaning) and a summary line of rows and raster bytes
// before and after compression.
#pragma once

#include <cstdint>
#include <span>

#include "base/output.hpp"
#include "decode/raster_decoder.hpp"

namespace decode {

// The job is checked first, so that nothing is written for a malformed job;
// then the lines go out one at a time.
void list_commands(std::span<const std::uint8_t> job, base::Output& out, JobProgress* progress = nullptr);

// The same in steps: checking a job as a listing reads it (which, unlike
// the images, takes a job that ends inside raster graphics), and writing
// its listing.
void check_listing(std::span<const std::uint8_t> job, JobProgress* progress = nullptr);
void write_listing(std::span<const std::uint8_t> job, base::Output& out, JobProgress* progress = nullptr);

}  // namespace decode

// A job's pages printed onto their sheets, as a PCL 5c printer prints them:
// each page (up to its form feed, a printer reset or the job's end) a white
// sheet at `dpi` dots per inch, of the paper the job selects (Letter until
// it selects another), on which every raster graphics block of the page is
// laid where the cursor puts it (the logical page's left edge 1/4 inch
// into US sizes, 71/300 inch into ISO ones; the top margin 1/2 inch until
// the job sets it), at its raster resolution or scaled to its destination
// size; white source pixels leave what is under them (source transparency,
// as after a reset) unless the job makes them opaque (ESC*v1N). The job is
// checked whole first, as for its images.
#pragma once

#include <cstdint>
#include <span>

#include "base/output.hpp"
#include "decode/images.hpp"

namespace decode {

// The sheets as raw PPMs, one after the other, or to a target (PNG files).
void write_sheets(std::span<const std::uint8_t> job, int dpi, base::Output& out, JobProgress* progress = nullptr);
void write_sheets(std::span<const std::uint8_t> job, int dpi, ImageTarget& target, JobProgress* progress = nullptr);

}  // namespace decode

// The job's commands around the rows: source size, cursor move, print
// quality, raster settings, Configure Image Data with its palette, and the
// start and end of raster graphics. The whole job is laid out at the top of
// pcl_header.cpp.
#pragma once

#include <span>

#include "pcl/job_settings.hpp"
#include "pcl/raster_plan.hpp"
#include "pixmap/colour_table.hpp"
#include "pixmap/output.hpp"

namespace pcl {

// Everything before Start Raster Graphics. `settings` carries the sizes as
// the job sends them (scales already turned into sizes). The palette is
// written for a palette plan only, in index order.
void write_header(pixmap::Output& out, const JobSettings& settings, const RasterPlan& plan,
                  std::span<const pixmap::Rgb> palette);
// Start Raster Graphics: scaled to the destination size when one is set.
void write_start_raster(pixmap::Output& out, const JobSettings& settings);
void write_end_raster(pixmap::Output& out);

}  // namespace pcl

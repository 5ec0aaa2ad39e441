// The job's commands around the rows: source size, cursor move, print
// quality, raster settings, Configure Image Data with its palette, and the
// start and end of raster graphics.
#pragma once

#include <cstdint>
#include <span>

#include "pixmap/output.hpp"
#include "pcl/raster_plan.hpp"
#include "pixmap/colour_table.hpp"

namespace pcl {

// What the header carries, settled before the first byte is written. Sizes
// and shifts are in decipoints (1/720 inch); zero means "not set".
struct JobHeader {
    std::int32_t cols = 0;
    std::int32_t rows = 0;
    std::uint32_t maxval = 0;
    std::int32_t xshift = 0;
    std::int32_t yshift = 0;
    int presentation = 0;
    std::int32_t xsize = 0;
    std::int32_t ysize = 0;
    double gamma = 0;
    int dark = 0;
    int render_algorithm = 0;  // 0, 3 (dither), 4 (diffuse) or 7 (cluster)
};

// Everything before Start Raster Graphics. The palette is written for a
// palette plan only, in index order.
void write_header(pixmap::Output& out, const JobHeader& header, const RasterPlan& plan,
                  std::span<const pixmap::Rgb> palette);
// Start Raster Graphics: scaled to the destination size when one is set.
void write_start_raster(pixmap::Output& out, const JobHeader& header);
void write_end_raster(pixmap::Output& out);

}  // namespace pcl

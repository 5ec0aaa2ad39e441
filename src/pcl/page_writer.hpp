// One counted image as one page of a job: header, rows and end of raster
// graphics, through the same plan and packers whatever reads the image.
// Everything that can refuse the page (its sizes, its row buffers) is
// settled when the writer is made, before any byte of the page goes out.
#pragma once

#include <cstdint>

#include "pcl/job_settings.hpp"
#include "pcl/printer_profile.hpp"
#include "pcl/raster_plan.hpp"
#include "pcl/row_encoder.hpp"
#include "pixmap/image.hpp"
#include "base/output.hpp"

namespace pcl {

class PageWriter {
public:
    // `settings` as the settings checks leave them (render algorithm set);
    // the image's colours are counted and within what the job can carry.
    PageWriter(base::Output& out, const PrinterProfile& printer, JobSettings settings,
               const pixmap::Image& image);
    void write();

private:
    void write_rows();

    base::Output& out_;
    JobSettings settings_;
    const pixmap::Image& image_;
    RasterPlan plan_;
    RowEncoder encoder_;
};

// A scale turned into a destination size in decipoints: the image's size at
// its resolution (`dpi`) times the scale, truncated toward zero. `option`
// names the scale in the message when the size does not fit.
std::int32_t scaled_size(double scale, std::int32_t pixels, int dpi, const char* option);

}  // namespace pcl

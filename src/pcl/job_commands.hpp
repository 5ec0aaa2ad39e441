// Every command of the job: its wrapper, the sheet, the page's placement on
// its paper (when it has one), source size, cursor move, print quality,
// raster settings, Configure Image Data with its palette, the start and end
// of raster graphics, each row's transfer and the Y offset of blank rows,
// and the form feed. The whole job is laid out at the top of
// job_commands.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/output.hpp"
#include "pcl/page_settings.hpp"
#include "pcl/printer_profile.hpp"
#include "pcl/raster_plan.hpp"
#include "pixmap/colour_table.hpp"

namespace pcl {

// The profile for PCL 5c printers wraps the job: Universal Exit Language,
// the PJL lines that set the job's resolution and toner saving (a driver's
// job, from its first page's settings) and select PCL, and a printer reset
// before it; a printer reset and Universal Exit Language after it. Each
// page ends in a form feed.
void write_profile_start(base::Output& out, const PageSettings& first_page);
void write_form_feed(base::Output& out);
void write_profile_end(base::Output& out);
// The PJL that shows `message` on a printer's panel (a job of its own):
// its characters other than printable ASCII, and its quotes, left out, and
// at most 80 kept.
std::vector<std::uint8_t> panel_message(const char* message);

// The end of a job already in PCL that was cut short (cancelled in the
// middle): a printer reset, and Universal Exit Language where the printer's
// jobs are wrapped, so that the printer is left as it was.
void write_cut_job_end(base::Output& out, const PrinterProfile& printer);

// The sheet a placed page is printed on: duplex, tray and media type where
// set, the paper where it has a code (0: none), a custom sheet's size before
// its code, portrait orientation. The job writer sends it before a page
// whose sheet differs from the last page's: on a printer these commands
// start a new sheet, so sending them again would break duplex.
void write_sheet(base::Output& out, const PaperSize& sheet, const PaperHandling& handling);

// How many copies the printer prints of each page from now on.
void write_copies(base::Output& out, int copies);

// The next page on the front of a new sheet (duplex page side selection), a
// copy that must not start on the back of the sheet before it.
void write_front_side(base::Output& out);

// Everything before Start Raster Graphics. `settings` carries the sizes as
// the job sends them (scales already turned into sizes). The palette is
// written for a palette plan only, in index order.
void write_header(base::Output& out, const PageSettings& settings, const RasterPlan& plan,
                  std::span<const pixmap::Rgb> palette);
// Start Raster Graphics: scaled to the destination size when one is set.
void write_start_raster(base::Output& out, const PageSettings& settings);
void write_end_raster(base::Output& out);

// One row: "ESC*b", the compression method's switch when `method` is one
// (-1: none), then "<n>W" and the row's n bytes.
void write_transfer(base::Output& out, int method, const std::uint8_t* bytes, std::size_t n);
// A run of blank rows: "ESC*b<n>Y", down n rows filled with zeros.
void write_y_offset(base::Output& out, long rows);

}  // namespace pcl

// Paper, as a PCL 5c printer selects it: a sheet's size in points matched
// to one of the printer's paper sizes (its code for "ESC&l#A"), how the
// sheet is fed and printed, and where a page's raster starts on it.
#pragma once

#include <cstdint>
#include <optional>

#include "pcl/printer_profile.hpp"

namespace pcl {

// The printer's paper of a sheet of `width` x `length` points (within a
// point), if it has one.
std::optional<Paper> paper_of(const PrinterProfile& printer, unsigned width_pt, unsigned length_pt);

// How a sheet is fed and printed, each as its command's value, or -1 to
// leave the printer's own setting.
struct PaperHandling {
    int tray = -1;        // ESC&l#H: 1 main tray, 2 manual feed, 3 manual envelope,
                          // 4 bottom tray, 5 large capacity, 6 envelope feeder, 7 automatic
    int media_type = -1;  // ESC&l#M: 0 plain, 1 bond, 2 special, 3 glossy, 4 transparency
    int duplex = -1;      // ESC&l#S: 0 one-sided, 1 long edge, 2 short edge
    bool operator==(const PaperHandling&) const = default;
};

// The page size code of a custom sheet, whose width and length are sent
// before it ("ESC&f#I", "ESC&f#J", in decipoints).
inline constexpr int kCustomPaper = 101;

// The sheet a page selects: a paper size by its code, or a custom sheet of
// its own size.
struct PaperSize {
    int paper_code = 0;         // 0: none selected
    std::int32_t width_dp = 0;  // a custom sheet's, in decipoints
    std::int32_t length_dp = 0;
    bool operator==(const PaperSize&) const = default;
};

// Where a page's raster starts, in PCL units (1/300 inch): across from the
// logical page's left edge, down from the sheet's top (the top margin set
// to 0); the paper to select.
struct Placement {
    PaperSize paper;
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// The raster's top-left corner at (`left_pt`, `top_pt`) on a sheet of
// `width_pt` x `length_pt` points, measured from its bottom-left corner as
// PostScript measures (a CUPS page header's imaging bounding box). A sheet
// of no paper size the printer has a code for is a custom sheet.
Placement placement_of(const PrinterProfile& printer, unsigned width_pt, unsigned length_pt, unsigned left_pt,
                       unsigned top_pt);

}  // namespace pcl

#include "pcl/page_request.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

#include "base/failure.hpp"
#include "pcl/paper.hpp"
#include "pcl/photo_rules.hpp"

namespace pcl {

namespace {

// "150, 300 or 600".
std::string resolutions_of(const PrinterProfile& printer) {
    std::string text;
    const std::size_t n = printer.driver_resolutions.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) text += i + 1 == n ? " or " : ", ";
        text += std::to_string(printer.driver_resolutions[i]);
    }
    return text;
}

int print_quality_of(const PageRequest& request) {
    switch (request.quality) {
        case PrintQuality::high: return 1;
        case PrintQuality::draft: return request.printer->draft_quality ? -1 : 0;
        case PrintQuality::normal: break;
    }
    return 0;
}

// The sheet a page is placed on, or null: the raster covers the sheet's
// box; a box that is empty, or reaches past the sheet's top, places
// nothing.
const Sheet* placed_sheet(const PageRequest& request) {
    if (!request.printer->places_pages || !request.sheet) return nullptr;
    const Sheet& s = *request.sheet;
    return s.right_pt > s.left_pt && s.top_pt > s.bottom_pt && s.top_pt <= s.length_pt ? &s : nullptr;
}

// Where a placed page goes: asked only of a sheet the printer takes
// (check_page refuses another first), whose size fits its commands.
std::optional<Placement> placement_of(const PageRequest& request) {
    const Sheet* s = placed_sheet(request);
    if (s == nullptr) return std::nullopt;
    return placement_of(*request.printer, s->width_pt, s->length_pt, s->left_pt, s->top_pt);
}

// A sheet the printer takes: one of its papers, or a custom size within its
// range (a point either way, as sizes arrive rounded).
bool takes_sheet(const PrinterProfile& printer, const Sheet& sheet) {
    if (paper_of(printer, sheet.width_pt, sheet.length_pt)) return true;
    const auto within = [](unsigned v, int least, int most) {
        return static_cast<int>(v) + 1 >= least && static_cast<int>(v) <= most + 1;
    };
    return within(sheet.width_pt, printer.custom_min_pt[0], printer.custom_max_pt[0]) &&
           within(sheet.length_pt, printer.custom_min_pt[1], printer.custom_max_pt[1]);
}

// The columns of a raster that start left of the printer's logical page,
// where nothing prints, are dropped; the rest stay where the document puts
// them, the cursor moved to the first kept column. A raster wholly left of
// it keeps its last column, at the logical page's edge.
std::int32_t columns_off_the_page(const Sheet& sheet, Placement& placement, int dpi, std::int32_t cols) {
    if (placement.x >= 0) return 0;
    const double corner = sheet.left_pt * 300.0 / 72.0;  // from the sheet's left edge, 1/300 inch
    const auto logical_left = static_cast<std::int32_t>(std::lround(corner)) - placement.x;
    const auto skip = static_cast<std::int32_t>(std::ceil((logical_left - corner) * dpi / 300.0 - 1e-9));
    if (skip >= cols) {
        placement.x = 0;
        return cols - 1;
    }
    placement.x = static_cast<std::int32_t>(std::lround(corner + skip * 300.0 / dpi)) - logical_left;
    return skip;
}

PaperHandling handling_of(const PageRequest& request) {
    PaperHandling handling;
    if (request.tray != nullptr) handling.tray = request.tray->code;
    if (request.media_type != nullptr) handling.media_type = request.media_type->code;
    handling.duplex = static_cast<int>(request.sides);
    return handling;
}

}  // namespace

RenderAlgorithm render_algorithm_of(unsigned number) {
    switch (number) {
        case 3: return RenderAlgorithm::ordered_dither;
        case 4: return RenderAlgorithm::error_diffusion;
        case 7: return RenderAlgorithm::cluster_dither;
        default: return RenderAlgorithm::printer_default;
    }
}

std::optional<RenderAlgorithm> render_algorithm_named(std::string_view keyword) {
    for (const RenderAlgorithmName& n : kRenderAlgorithmNames) {
        if (keyword == n.keyword) return n.algorithm;
    }
    return std::nullopt;
}

int document_resolution(const PrinterProfile& printer, int asked, int printer_default) {
    if (asked > 0) return asked;
    return printer_default > 0 ? printer_default : printer.default_resolution;
}

void check_page(const PageRequest& request, const PageSize& size) {
    const PrinterProfile& printer = *request.printer;
    const bool document = request.source == PageSource::document;
    const std::string page = std::to_string(request.page);
    const std::string dpi = std::to_string(request.resolution);
    if (document) {
        const unsigned down = request.vertical_resolution;
        if (down != request.resolution || request.resolution > 100000 ||
            !printer.driver_prints_at(static_cast<int>(request.resolution))) {
            base::fail(base::Message::page_resolution, {page, dpi, std::to_string(down), resolutions_of(printer)});
        }
    }
    if (size.cols > static_cast<std::uint32_t>(printer.max_cols) ||
        size.rows > static_cast<std::uint32_t>(printer.max_rows) ||
        std::int64_t{size.cols} * size.rows > printer.max_pixels) {
        if (!document) base::fail(base::Message::image_too_large);
        base::fail(base::Message::page_too_large, {page, std::to_string(size.cols), std::to_string(size.rows), dpi,
                                                   std::to_string(printer.max_cols), std::to_string(printer.max_rows)});
    }
    if (size.maxval > printer.max_maxval) base::fail(base::Message::colour_range_too_large);
    if (const Sheet* placed = placed_sheet(request); placed != nullptr && !takes_sheet(printer, *placed)) {
        const Sheet& s = *placed;
        base::fail(base::Message::page_sheet_size,
                   {page, std::to_string(s.width_pt), std::to_string(s.length_pt),
                    std::to_string(printer.custom_min_pt[0]), std::to_string(printer.custom_min_pt[1]),
                    std::to_string(printer.custom_max_pt[0]), std::to_string(printer.custom_max_pt[1])});
    }
}

pixmap::ImageLimits page_limits(const PageRequest& request) {
    pixmap::ImageLimits limits;
    limits.keep_more_colours = request.printer->any_colours || request.source == PageSource::document;
    limits.scale_to_255 = request.printer->scales_to_255;
    // A driver's page is planned by whether its colours fit a palette, and
    // looked at when they do not: how many more there are does not matter.
    limits.count_past_indices = request.source != PageSource::document;
    return limits;
}

namespace {

// The lowest resolution a driver's page is sent at.
constexpr int kLeastResolution = 150;

// How many times a page's resolution may be halved, up to `wanted`: where
// the printer takes the half and it is no lower than 150 dpi (a driver's
// page only).
int halvings(const PageRequest& request, int wanted) {
    if (request.source != PageSource::document) return 0;
    int dpi = static_cast<int>(request.resolution), done = 0;
    while (done < wanted && dpi % 2 == 0 && dpi / 2 >= kLeastResolution && request.printer->takes_resolution(dpi / 2)) {
        dpi /= 2;
        ++done;
    }
    return done;
}

bool draft_of(const PageRequest& request) {
    return request.quality == PrintQuality::draft && !request.resolution_asked;
}

// A resolution the job names is kept; otherwise draft halves it, and a
// photograph halves it (again).
int reduction_of(const PageRequest& request, bool photographic) {
    const bool photograph = photographic && request.quality != PrintQuality::high && !request.resolution_asked;
    return 1 << halvings(request, (draft_of(request) ? 1 : 0) + (photograph ? 1 : 0));
}

}  // namespace

bool measures_photographs(const PageRequest& request, int colours) {
    return request.quality != PrintQuality::high && !request.resolution_asked && colours > kPaletteColours &&
           halvings(request, draft_of(request) ? 2 : 1) > (draft_of(request) ? 1 : 0);
}

PageSettings page_settings(const PageRequest& request, std::int32_t cols, std::int32_t rows, bool photographic) {
    const PrinterProfile& printer = *request.printer;
    PageSettings s;
    s.reduction = reduction_of(request, photographic);
    s.keep_strokes = s.reduction > 1 && draft_of(request);
    cols = (cols + s.reduction - 1) / s.reduction;
    rows = (rows + s.reduction - 1) / s.reduction;
    // A driver's job for a printer whose job is wrapped tells it the
    // resolution its pages go at (draft's), and toner saving, as HP's
    // drivers do.
    if (request.source == PageSource::document && printer.wraps_job) {
        const int sent_at = static_cast<int>(request.resolution) >> halvings(request, draft_of(request) ? 1 : 0);
        if (printer.takes_resolution(sent_at)) s.printer_resolution = sent_at;
        s.economy_mode = request.quality == PrintQuality::draft && printer.draft_quality;
    }
    s.compression_methods = request.uncompressed ? kUncompressedOnly : printer.compression_methods;
    s.skip_blank_rows = !request.uncompressed && printer.skips_blank_rows;
    s.full_palette = printer.full_palette;
    s.print_quality = print_quality_of(request);
    s.dark = request.dark ? 1 : 0;
    s.render_algorithm = static_cast<int>(request.render);
    s.gamma = request.gamma;
    s.xshift = request.xshift;
    s.yshift = request.yshift;
    s.resolution = (request.resolution != 0 ? static_cast<int>(request.resolution) : kImageDpi) / s.reduction;
    s.placement = placement_of(request);
    if (const Sheet* placed = placed_sheet(request); placed != nullptr && s.placement) {
        s.handling = handling_of(request);
        s.skip_columns = columns_off_the_page(*placed, *s.placement, s.resolution, cols);
    }
    const std::int32_t width = cols - s.skip_columns;
    s.xsize = request.xscale != 0 ? scaled_size(request.xscale, width, s.resolution, "-xscale") : request.xsize;
    s.ysize = request.yscale != 0 ? scaled_size(request.yscale, rows, s.resolution, "-yscale") : request.ysize;
    // In a job of several pages a size left out is the page before's: a
    // size asked for that comes to nothing is the least there is.
    if (printer.several_pages) {
        if (s.xsize == 0 && request.xscale > 0) s.xsize = 1;
        if (s.ysize == 0 && request.yscale > 0) s.ysize = 1;
    }
    if (s.xsize == 0 && s.ysize == 0) {
        const DestinationSize implied = implied_destination_size(printer, s.resolution, width, rows);
        s.xsize = implied.width;
        s.ysize = implied.height;
    }
    return s;
}

namespace {

// A photograph's box made of whole cells of `cell` x `cell` pixels, on the
// printer's grid: its first column and row on a multiple of the cell (and
// of the pixels a 1/300 inch holds at `dpi`, where blocks are placed), its
// size whole cells, so that no cell takes a pixel of the paper beside it.
// The photograph's pixels left at its edges go with the rest of the page,
// at the page's resolution, as they are. False when no cell is left.
bool whole_cells(PixelBox& box, int cell, int dpi) {
    const std::int32_t step = std::lcm(cell, std::max(1, dpi / 300));
    const auto up = [step](std::int32_t v) { return (v + step - 1) / step * step; };
    const std::int32_t x = up(box.x), y = up(box.y);
    const std::int32_t cols = (box.x + box.cols - x) / cell * cell, rows = (box.y + box.rows - y) / cell * cell;
    if (cols <= 0 || rows <= 0) return false;
    box = {x, y, cols, rows};
    return true;
}

}  // namespace

PageSettings page_settings(const PageRequest& request, std::int32_t cols, std::int32_t rows, const PhotoMap& photos) {
    if (photos.whole_page) return page_settings(request, cols, rows, true);
    PageSettings s = page_settings(request, cols, rows, false);
    const std::optional<Placement> corner = placement_of(request);  // of the image's first column
    const int photo_reduction = reduction_of(request, true);
    const int dpi = static_cast<int>(request.resolution);
    if ((photos.boxes.empty() && photos.enlarged.empty()) || !corner || photo_reduction <= s.reduction ||
        s.xsize != 0 || s.ysize != 0 || !request.printer->takes_resolution(s.resolution) ||
        !request.printer->takes_resolution(dpi / photo_reduction)) {
        return s;
    }
    s.photo_reduction = photo_reduction;
    const auto units = [dpi](std::int32_t pixels) {
        return static_cast<std::int32_t>(std::int64_t{pixels} * 300 / dpi);
    };
    const auto add = [&](PixelBox box, bool sampled) {
        // Tiles left of the logical page go with the rest of the page.
        while (box.cols > 0 && corner->x + units(box.x) < 0) {
            const std::int32_t step = std::min(photos.tile, box.cols);
            box.x += step;
            box.cols -= step;
        }
        if (box.cols <= 0 || corner->y + units(box.y) < 0) return;
        if (!whole_cells(box, photo_reduction, dpi)) return;
        s.photo_blocks.push_back({corner->x + units(box.x), corner->y + units(box.y), box, sampled});
    };
    for (const PixelBox& box : photos.boxes) add(box, false);
    for (const PixelBox& box : photos.enlarged) add(box, true);
    return s;
}

std::int32_t scaled_size(double scale, std::int32_t pixels, int dpi, const char* option) {
    const double size = std::trunc(scale * pixels * (720.0 / dpi));
    if (!(size > -2147483649.0 && size < 2147483648.0)) base::fail(base::Message::scale_too_large, {option});
    return static_cast<std::int32_t>(size);
}

// Each side at least a decipoint: a size of 0 would not be sent, and the
// printer would keep the page before's.
DestinationSize implied_destination_size(const PrinterProfile& printer, int dpi, std::int32_t cols, std::int32_t rows) {
    if (!printer.implied_destination_size || printer.takes_resolution(dpi)) return {};
    const auto decipoints = [dpi](std::int32_t pixels) {
        return std::max<std::int32_t>(1, static_cast<std::int32_t>(std::int64_t{pixels} * 720 / dpi));
    };
    return {decipoints(cols), decipoints(rows)};
}

}  // namespace pcl

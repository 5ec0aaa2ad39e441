// What one page sends to the printer besides its image: resolved once from
// the page's request (page_request.hpp), the printer's profile and the
// image's size, before the page's first byte; the job's commands send it as
// it stands.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "pcl/compression.hpp"
#include "pcl/paper.hpp"
#include "pcl/photo_regions.hpp"

namespace pcl {

// The resolution of an image unless another is given (the PaintJet XL's
// raster resolution): a length given in pixels is this many decipoints
// (1/720 inch) a pixel.
inline constexpr int kImageDpi = 180;
inline constexpr std::int32_t kDecipointsPerPixel = 720 / kImageDpi;

struct PageSettings {
    // Palettes fill their bits: 256 colours in 8 bits, 2 in 1 (the printer
    // takes a full palette).
    bool full_palette = false;
    // The methods rows may be sent in: the printer's, or uncompressed only.
    MethodSet compression_methods{Compression::uncompressed, Compression::packbits};
    bool skip_blank_rows = false;  // runs of rows of zeros as Y offsets
    int print_quality = 0;         // -1 draft, 1 presentation; 0 none sent
    int dark = 0;                  // dark-image setting 1
    // 0 (printer default), 3 (ordered dither), 4 (error diffusion) or 7
    // (cluster dither).
    int render_algorithm = 0;
    double gamma = 0;  // 0: none sent
    // Cursor move and destination size in decipoints (1/720 inch); a size of
    // 0 is not sent, and without either size the raster resolution is.
    std::int32_t xshift = 0;
    std::int32_t yshift = 0;
    std::int32_t xsize = 0;
    std::int32_t ysize = 0;
    int resolution = kImageDpi;  // dots per inch
    // Where the page goes on its paper: the paper selected, portrait, top
    // margin 0 and the cursor at the raster's top-left corner. Without it
    // the raster starts where the printer's cursor is.
    std::optional<Placement> placement;
    // How its sheet is fed and printed (a placed page only).
    PaperHandling handling;
    // Columns dropped from the image's left: they fall left of the
    // printer's logical page, where nothing prints (columns as sent).
    std::int32_t skip_columns = 0;
    // The page sent at 1/`reduction` of its image's resolution (1, 2 or 4;
    // `resolution` is the one sent): each `reduction` x `reduction` pixels
    // one, their average in direct colour, the darkest of them in a palette
    // (so that thin strokes stay).
    int reduction = 1;
    // A driver's page of photographs and text: each photograph its own
    // raster block, sent before the rest of the page at 1/`photo_reduction`
    // of the page's resolution (each cell the average of its pixels), its
    // top-left corner at (`x`, `y`) in 1/300 inch as a placement's; the
    // rest of the page follows at `reduction`, white where the photographs
    // are, and white prints nothing over what is under it (the printer's
    // source transparency, as it is after a reset): white strokes over a
    // photograph go as covering white (photo_rules.hpp).
    struct PhotoBlock {
        std::int32_t x = 0;
        std::int32_t y = 0;
        PixelBox pixels;  // of the page's image
        // An image scaled up (flat in squares): each cell its first pixel,
        // and nothing laid over it.
        bool sampled = false;
    };
    std::vector<PhotoBlock> photo_blocks;
    int photo_reduction = 1;
    // In direct colour, a cell that holds a stroke (a primary that spans
    // half its range across the cell) sends its darkest pixel, as a palette does,
    // so that a hairline keeps its strength and colour (a draft); other
    // cells their average.
    bool keep_strokes = false;
    // What a driver's job tells the printer in PJL before it enters PCL
    // (a job's first page says it for the job): the resolution its pages
    // are sent at (0: nothing said), and whether the printer saves toner
    // (draft; nothing said for other jobs).
    int printer_resolution = 0;
    std::optional<bool> economy_mode;
};

}  // namespace pcl

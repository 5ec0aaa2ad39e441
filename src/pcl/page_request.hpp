// A page as a program asks for it, in the words every front shares (the
// command line, the CUPS filter, the printer application), and the one
// place where such a request is resolved: checked against the printer
// before anything of the page is held, then turned into the page's limits
// while it is read and into what it sends (PageSettings). Each front only
// translates its own input into a request.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "pcl/page_settings.hpp"
#include "pcl/printer_profile.hpp"
#include "pixmap/image.hpp"

namespace pcl {

// Where a page comes from, which decides what it may be and how a refusal
// names it.
enum class PageSource : std::uint8_t {
    image,     // an image on pclraster's command line: any resolution it takes, the image's own refusals
    document,  // a page a driver rendered: one of the driver's resolutions, any number of colours,
               // refusals that name the page and its size
};

enum class PrintQuality : std::uint8_t { normal, draft, high };

// Render algorithms by their numbers in ESC*t#J.
enum class RenderAlgorithm : std::uint8_t { printer_default = 0, ordered_dither = 3, error_diffusion = 4, cluster_dither = 7 };
// The algorithm of a number as a queue's option gives it; any other number
// is the printer's default.
RenderAlgorithm render_algorithm_of(unsigned number);

// The algorithms by their IPP keywords (the printer application's vendor
// option render-algorithm) and as a print dialog shows them, the printer's
// default first.
struct RenderAlgorithmName {
    RenderAlgorithm algorithm;
    const char* keyword;
    const char* label;
};
inline constexpr RenderAlgorithmName kRenderAlgorithmNames[] = {
    {RenderAlgorithm::printer_default, "printer-default", "Printer default"},
    {RenderAlgorithm::error_diffusion, "error-diffusion", "Error diffusion"},
    {RenderAlgorithm::ordered_dither, "ordered-dither", "Ordered dither"},
    {RenderAlgorithm::cluster_dither, "cluster-dither", "Cluster dither"},
};
// The algorithm of a keyword; none for a word that names none.
std::optional<RenderAlgorithm> render_algorithm_named(std::string_view keyword);

// Two-sided printing, by its number in ESC&l#S.
enum class Sides : std::uint8_t { one_sided = 0, two_sided_long_edge = 1, two_sided_short_edge = 2 };

// A sheet and the box the page's raster covers on it, in points as
// PostScript measures them, from the sheet's bottom-left corner.
struct Sheet {
    unsigned width_pt = 0;
    unsigned length_pt = 0;
    unsigned left_pt = 0;
    unsigned bottom_pt = 0;
    unsigned right_pt = 0;
    unsigned top_pt = 0;
};

struct PageRequest {
    const PrinterProfile* printer = nullptr;
    PageSource source = PageSource::image;
    int page = 0;  // its number in the document, for refusals that name it
    // Dots per inch across (an image's 0: kImageDpi) and, for a document
    // page, down; whether the job named it (kept then, in draft and for
    // photographs alike).
    unsigned resolution = 0;
    unsigned vertical_resolution = 0;
    bool resolution_asked = false;
    // Where the document puts the page; without a sheet (or on a printer
    // that does not place pages) the raster starts at the printer's cursor.
    std::optional<Sheet> sheet;
    PrintQuality quality = PrintQuality::normal;
    RenderAlgorithm render = RenderAlgorithm::printer_default;
    bool dark = false;
    // The printer's own tray and media type where none is chosen.
    const MediaChoice* tray = nullptr;
    const MediaChoice* media_type = nullptr;
    Sides sides = Sides::one_sided;
    // Asked for on pclraster's command line only: rows uncompressed
    // (-nopack), gamma, a cursor move and a destination size in decipoints,
    // or the size as a scale of the image's at its resolution.
    bool uncompressed = false;
    double gamma = 0;
    std::int32_t xshift = 0;
    std::int32_t yshift = 0;
    std::int32_t xsize = 0;
    std::int32_t ysize = 0;
    double xscale = 0;
    double yscale = 0;
};

// A page's size in pixels and the maxval its samples declare.
struct PageSize {
    std::uint32_t cols = 0;
    std::uint32_t rows = 0;
    std::uint32_t maxval = 0;
};

// The resolution a document is laid out or rendered at, whatever its
// format (a PDF's pages, an image fitted to its paper, a PPM pixel for
// pixel, the test page): the one its job asks (`asked`), else the printer's
// default (`printer_default`, which its administrator may set; 0: the
// model's). What a print quality means is decided after, the same for
// every page (page_settings): a draft page, and a photograph at normal
// quality, are sent at a fraction of it; a page of high quality, or one
// whose job asks its resolution, at its own.
int document_resolution(const PrinterProfile& printer, int asked, int printer_default);

// Refuses a page the printer cannot take, from its request and size alone,
// so that a header claiming a huge page cannot exhaust memory: a document
// page at a resolution the driver does not print at (checked first: its
// size means nothing at another), then a page too large or of a colour
// range too wide.
void check_page(const PageRequest& request, const PageSize& size);

// What the page holds while its rows are read: colours counted as palette
// indices up to 1024, past them samples (where the page may have any number
// of colours), scaled to 0-255 where the printer asks for it.
pixmap::ImageLimits page_limits(const PageRequest& request);

// What the page sends, for an image of `cols` x `rows` pixels, `photographic`
// when its pixels are mostly unlike their neighbours (a photograph). A
// driver's page for a PCL 5c printer goes at half its resolution (600 dpi
// as 300, 300 as 150) in draft, and at half that again when it is
// photographic (at normal quality, half: there the half is as good to the
// eye, and a quarter of the job), never below 150 dpi, unless the job named
// the resolution. Refuses a scale whose size does not fit.
PageSettings page_settings(const PageRequest& request, std::int32_t cols, std::int32_t rows, bool photographic = false);

// The same for a page whose photographs were found: a page of nothing but
// photographs is photographic; a page of photographs and other things
// sends each photograph at the lower resolution in a block of its own
// (PageSettings::photo_blocks) and the rest at its own, where the page is
// placed at resolutions the printer takes; a photograph's block starts no
// further left than the printer's logical page.
PageSettings page_settings(const PageRequest& request, std::int32_t cols, std::int32_t rows, const PhotoMap& photos);

// Whether a page of `colours` colours at this request goes at a lower
// resolution when it is photographic: then it is worth measuring.
bool measures_photographs(const PageRequest& request, int colours);

// A scale turned into a destination size in decipoints: the image's size at
// its resolution (`dpi`) times the scale, truncated toward zero. `option`
// names the scale in the message when the size does not fit.
std::int32_t scaled_size(double scale, std::int32_t pixels, int dpi, const char* option);

// The destination size a page sends when none is asked for: the image's size
// at its resolution, at least a decipoint each way, for a printer that
// implies one and does not take the resolution itself; none (0 x 0)
// otherwise.
struct DestinationSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};
DestinationSize implied_destination_size(const PrinterProfile& printer, int dpi, std::int32_t cols, std::int32_t rows);

}  // namespace pcl

#include "raster/page_header.hpp"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "pcl/printer_models.hpp"
#include "raster/raster_pages.hpp"

namespace raster {

namespace {

std::string_view text_of(const char* field, std::size_t size) { return {field, strnlen(field, size)}; }

// Our PPDs' options reach each page header through their setpagedevice code:
//   cupsInteger[0]  printer: 0 a PCL 5c printer, 1 a PaintJet XL (the
//                   PaintJet XL's PPD sets it with its resolution)
//   cupsInteger[1]  print quality: 0 normal, 1 high (presentation), 2 draft
//   cupsInteger[2]  render algorithm: 0, 3 (ordered dither), 4 (error
//                   diffusion) or 7 (cluster dither)
//   cupsInteger[3]  dark image: 1 on
//   MediaPosition   input tray (InputSlot): the tray's PCL code, 0 none
//   MediaType       media type by its PPD name (or the name our PPDs
//                   gave it before they took IPP's); any other leaves
//                   the printer's own
//   Duplex, Tumble  two-sided, on the short edge when tumbled (Duplex)
//   HWResolution    the page's resolution
//   PageSize, ImagingBoundingBox
//                   the sheet and where on it the raster goes
enum PpdField : std::uint8_t { kPrinter = 0, kQuality = 1, kRender = 2, kDark = 3 };

pcl::PrintQuality ppd_quality(unsigned value) {
    switch (value) {
        case 1: return pcl::PrintQuality::high;
        case 2: return pcl::PrintQuality::draft;
        default: return pcl::PrintQuality::normal;
    }
}

// PWG's print-quality: 3 draft, 4 normal, 5 high, 0 the printer's default.
pcl::PrintQuality pwg_quality(unsigned value) {
    switch (value) {
        case 3: return pcl::PrintQuality::draft;
        case 5: return pcl::PrintQuality::high;
        default: return pcl::PrintQuality::normal;
    }
}

// PWG's media-source enumeration, by number from 1 (0, auto, leaves the
// printer's own tray); numbers 20 to 39 are tray-1 to tray-20.
constexpr const char* kPwgMediaSources[] = {
    "",      "main",   "alternate", "large-capacity", "manual", "envelope",     "disc",
    "photo", "hagaki", "main-roll", "alternate-roll", "top",    "middle",       "bottom",
    "side",  "left",   "right",     "center",         "rear",   "by-pass-tray",
};

std::string pwg_media_source(unsigned value) {
    if (value < std::size(kPwgMediaSources)) return kPwgMediaSources[value];
    if (value < 40) return "tray-" + std::to_string(value - 19);
    return {};
}

// The media types' PPD names of our PPDs before they took those CUPS
// makes of IPP's keywords: queues made with them still print.
constexpr std::pair<std::string_view, std::string_view> kFormerMediaTypes[] = {
    {"Plain", "stationery"}, {"Coated", "stationery-coated"}, {"Glossy", "photographic-glossy"}};

const pcl::MediaChoice* ppd_media_type(const pcl::PrinterProfile& printer, std::string_view name) {
    if (const pcl::MediaChoice* named = pcl::choice_named(printer.media_types, name)) return named;
    for (const auto& [former, keyword] : kFormerMediaTypes) {
        if (name == former) return pcl::choice_for_keyword(printer.media_types, keyword);
    }
    return nullptr;
}

pcl::Sides sides_in_header(const cups_page_header2_t& h) {
    if (raw_value(h.Duplex) == 0) return pcl::Sides::one_sided;
    return raw_value(h.Tumble) == 0 ? pcl::Sides::two_sided_long_edge : pcl::Sides::two_sided_short_edge;
}

}  // namespace

bool is_pwg_page(const cups_page_header2_t& h) { return text_of(h.MediaClass, sizeof h.MediaClass) == "PwgRaster"; }

const pcl::PrinterProfile& printer_in_header(const cups_page_header2_t& h) {
    return !is_pwg_page(h) && h.cupsInteger[kPrinter] != 0 ? pcl::kPaintJetXl : pcl::kPcl5c;
}

PageChoices choices_in_header(const cups_page_header2_t& h, const pcl::PrinterProfile& printer, bool resolution_asked) {
    PageChoices c;
    c.printer = &printer;
    c.resolution_asked = resolution_asked;
    c.sides = sides_in_header(h);
    const std::string_view media_type = text_of(h.MediaType, sizeof h.MediaType);
    if (is_pwg_page(h)) {
        c.quality = pwg_quality(h.cupsInteger[CUPS_RASTER_PWG_PrintQuality]);
        c.tray = pcl::choice_for_keyword(printer.trays, pwg_media_source(h.MediaPosition));
        c.media_type = pcl::choice_for_keyword(printer.media_types, media_type);
        return c;
    }
    c.quality = ppd_quality(h.cupsInteger[kQuality]);
    c.render = pcl::render_algorithm_of(h.cupsInteger[kRender]);
    c.dark = h.cupsInteger[kDark] != 0;
    c.tray = pcl::choice_with_code(printer.trays, static_cast<int>(h.MediaPosition));
    c.media_type = ppd_media_type(printer, media_type);
    return c;
}

std::optional<pcl::Sheet> sheet_of(const cups_page_header2_t& h) {
    const unsigned* box = h.ImagingBoundingBox;
    if (box[2] > box[0] && box[3] > box[1]) {
        return pcl::Sheet{h.PageSize[0], h.PageSize[1], box[0], box[1], box[2], box[3]};
    }
    if (is_pwg_page(h)) return pcl::Sheet{h.PageSize[0], h.PageSize[1], 0, 0, h.PageSize[0], h.PageSize[1]};
    return std::nullopt;
}

pcl::PageRequest request_of(const cups_page_header2_t& h, int number, const PageChoices& c) {
    pcl::PageRequest r;
    r.printer = c.printer;
    r.source = pcl::PageSource::document;
    r.page = number;
    r.resolution = h.HWResolution[0];
    r.vertical_resolution = h.HWResolution[1];
    r.resolution_asked = c.resolution_asked;
    r.sheet = sheet_of(h);
    r.quality = c.quality;
    r.render = c.render;
    r.dark = c.dark;
    r.tray = c.tray;
    r.media_type = c.media_type;
    r.sides = c.sides;
    return r;
}

void start_page(pcl::PrintJob& job, const cups_page_header2_t& header, int number, const PageChoices& choices) {
    check_format(header, number);
    job.start_page(request_of(header, number, choices), size_of(header));
}

}  // namespace raster

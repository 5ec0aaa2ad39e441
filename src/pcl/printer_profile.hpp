// The printers a job is written for, as one record each: what the printer
// takes (image size, sample range, colours, raster resolutions), how its job
// is framed, and what a driver offers of it (resolutions, paper sizes, trays,
// media types, duplex, print qualities) with each choice's PCL code and its
// names in a PPD and in IPP. Code asks the profile, never which printer it
// is. The records themselves are in printer_models.hpp.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "pcl/compression.hpp"

namespace pcl {

// A paper size.
struct Paper {
    int code;              // ESC&l#A
    const char* name;      // as PCL names the size: "Letter", "Com-10"
    const char* ppd_name;  // the PPD's PageSize choice: "Letter", "Env10"
    const char* pwg_name;  // IPP's media: "na_letter_8.5x11in"
    int width_pt;          // portrait, 1/72 inch
    int length_pt;
    int logical_left_dots;  // where the printer's logical page begins, 1/300 inch from the sheet's left
};

// A tray (ESC&l#H) or a media type (ESC&l#M).
struct MediaChoice {
    int code;
    const char* ppd_name;  // the PPD's InputSlot or MediaType choice: "Bottom"
    const char* label;     // as a print dialog shows it: "Bottom tray"
    const char* ipp_name;  // IPP's media-source or media-type: "bottom"
    // A tray's paper as the printer application first shows it loaded (an
    // envelope feeder's envelope); null: the printer's first paper.
    const Paper* loaded = nullptr;
};

// The choice of `choices` with a code, or a PPD name; null when none has it.
inline const MediaChoice* choice_with_code(std::span<const MediaChoice> choices, int code) {
    for (const MediaChoice& c : choices) {
        if (c.code == code) return &c;
    }
    return nullptr;
}
inline const MediaChoice* choice_named(std::span<const MediaChoice> choices, std::string_view ppd_name) {
    for (const MediaChoice& c : choices) {
        if (ppd_name == c.ppd_name) return &c;
    }
    return nullptr;
}
// The same by IPP's keyword.
inline const MediaChoice* choice_for_keyword(std::span<const MediaChoice> choices, std::string_view ipp_name) {
    for (const MediaChoice& c : choices) {
        if (ipp_name == c.ipp_name) return &c;
    }
    return nullptr;
}

// What the printer marks the paper with, as IPP clients list it; neither
// printer tells how much is left.
struct MarkerSupply {
    const char* description;  // "Black ink cartridge"
    const char* colorant;     // IPP's colorant name: "black", "cyan", ..., "multi-color"
    bool ink_cartridge;       // an ink cartridge; else ink or toner, as the printer is made
};

struct PrinterProfile {
    // The model, as a driver names it.
    const char* model_name = "";   // "HP PCL 5c colour printer"
    const char* driver_name = "";  // a printer application's driver: "pcl5c"
    const char* icon = "";         // the printer application's drawing of it: "laser", "inkjet"
    const char* ppd_file = "";     // the CUPS driver's PPD: "pclraster-pcl5c.ppd"
    // As a printer application shows it: the IEEE 1284 device ID a USB
    // printer is known by, its speed, its printable area's margin on every
    // side, whether it takes envelopes and postcards (a tray for them), and
    // whether it has a panel to show a message on (PJL).
    const char* device_id = "";  // "MFG:HP;CMD:PCL;"
    int pages_per_minute = 0;
    int margin_hundredths_mm = 0;
    bool takes_envelopes = false;
    bool has_panel = false;

    // The largest image a page carries: source raster width and height, and
    // pixels in all (checked from the image header, before any pixel is held).
    std::int32_t max_cols = 0;
    std::int32_t max_rows = 0;
    std::int64_t max_pixels = 0;
    // The largest maxval taken; with `scales_to_255` samples of any maxval
    // up to it are scaled to 0-255 (white references 255, direct colour 8
    // bits a primary), else they go out as they are.
    std::uint32_t max_maxval = 0;
    bool scales_to_255 = false;
    // Images of more colours than a palette holds (1024 are counted) go out
    // as direct colour; otherwise pclraster refuses them. A driver's pages
    // (rendered documents) go out as direct colour for every printer.
    bool any_colours = false;
    // Universal Exit Language, the PJL line that selects PCL and a printer
    // reset around the whole job; each page ends in a form feed.
    bool wraps_job = false;
    // A page sends its size at its resolution as its destination size when
    // no size is given and the printer does not take the resolution itself.
    bool implied_destination_size = false;
    // Takes several pages in one job (a stream of images).
    bool several_pages = false;
    // Prints copies of each page itself when told how many (ESC&l#X).
    bool prints_copies = false;
    // Pages placed where a document puts them: each selects its paper and
    // moves the cursor to its raster's corner (pages of the CUPS driver).
    bool places_pages = false;
    // The raster resolutions the printer prints without scaling; those a
    // driver's pages may come in; those a driver offers, and its default.
    std::span<const int> raster_resolutions;
    std::span<const int> driver_resolutions;
    std::span<const int> offered_resolutions;
    int default_resolution = 0;
    // Takes a palette whose entries fill its bits (all 256 of 8 bits: a grey
    // page in one byte a pixel; 2 colours in 1 bit).
    bool full_palette = false;
    // Has a draft print quality (ESC*o-1Q) besides normal and presentation.
    bool draft_quality = false;
    // The compression methods its rows may be sent in, and whether a run of
    // blank rows (rows of zeros) may go as one Y offset.
    MethodSet compression_methods{Compression::uncompressed, Compression::packbits};
    bool skips_blank_rows = false;

    // What a driver offers: paper sizes (the first the default), a custom
    // size between two corners (points; none when zero), trays and media
    // types (the first of each the default), and two-sided printing.
    std::span<const Paper> papers;
    int custom_min_pt[2] = {0, 0};
    int custom_max_pt[2] = {0, 0};
    const char* custom_min_pwg = nullptr;  // the range in IPP's media names
    const char* custom_max_pwg = nullptr;
    std::span<const MediaChoice> trays;
    std::span<const MediaChoice> media_types;
    bool duplex = false;
    std::span<const MarkerSupply> supplies;

    bool takes_resolution(int dpi) const { return has(raster_resolutions, dpi); }
    bool driver_prints_at(int dpi) const { return has(driver_resolutions, dpi); }

private:
    static constexpr bool has(std::span<const int> list, int dpi) {
        for (int r : list) {
            if (r == dpi) return true;
        }
        return false;
    }
};

}  // namespace pcl

// The printers a job is written for, as one record each: what the printer
// takes (image size, sample range, colours, raster resolutions) and how its
// job is framed. Code asks the profile, never which printer it is.
#pragma once

#include <cstdint>
#include <span>

#include "pcl/compression.hpp"

namespace pcl {

struct PrinterProfile {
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
    // as direct colour; otherwise they are refused.
    bool any_colours = false;
    // Universal Exit Language, the PJL line that selects PCL and a printer
    // reset around the whole job; each page ends in a form feed.
    bool wraps_job = false;
    // A page sends its size at its resolution as its destination size when
    // no size is given and the printer does not take the resolution itself.
    bool implied_destination_size = false;
    // Takes several pages in one job (a stream of images).
    bool several_pages = false;
    // Pages placed where a document puts them: each selects its paper and
    // moves the cursor to its raster's corner (pages of the CUPS driver).
    bool places_pages = false;
    // The raster resolutions the printer prints without scaling, and those
    // the CUPS driver's pages for it come in.
    std::span<const int> raster_resolutions;
    std::span<const int> driver_resolutions;
    // Takes a palette whose entries fill its bits (all 256 of 8 bits: a grey
    // page in one byte a pixel; 2 colours in 1 bit).
    bool full_palette = false;
    // Has a draft print quality (ESC*o-1Q) besides normal and presentation.
    bool draft_quality = false;
    // The compression methods its rows may be sent in, and whether a run of
    // blank rows (rows of zeros) may go as one Y offset.
    MethodSet compression_methods{Compression::uncompressed, Compression::packbits};
    bool skips_blank_rows = false;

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

inline constexpr int kPaintJetXlResolutions[] = {180};
inline constexpr int kPcl5cResolutions[] = {75, 100, 150, 200, 300, 600};
// The driver's PCL 5c pages: 150, 300 and 600 dpi, and 180 from queues set
// up with the driver's first PPD (sent as a destination size).
inline constexpr int kPcl5cDriverResolutions[] = {150, 180, 300, 600};

// The HP PaintJet XL: 2048 x 32767 pixels at 180 dpi, samples as they are
// up to maxval 255, at most 1024 colours, the bare raster job.
inline constexpr PrinterProfile kPaintJetXl{
    .max_cols = 2048,
    .max_rows = 32767,
    .max_pixels = std::int64_t{2048} * 32767,
    .max_maxval = 255,
    .raster_resolutions = kPaintJetXlResolutions,
    .driver_resolutions = kPaintJetXlResolutions,
};

// PCL 5c colour printers: rows as wide as Ledger's long edge at 600 dpi
// (17 x 600 = 10200 pixels), pages up to 2^27 pixels (A3 and Ledger at 600
// dpi have under 70 million), any maxval and any number of colours, the job
// wrapped, 180 dpi (which they read as 200) sent as a destination size;
// rows in methods 0, 2 and 3 (delta row), blank rows skipped.
inline constexpr PrinterProfile kPcl5c{
    .max_cols = 10200,
    .max_rows = 32767,
    .max_pixels = std::int64_t{1} << 27,
    .max_maxval = 65535,
    .scales_to_255 = true,
    .any_colours = true,
    .wraps_job = true,
    .implied_destination_size = true,
    .several_pages = true,
    .places_pages = true,
    .raster_resolutions = kPcl5cResolutions,
    .driver_resolutions = kPcl5cDriverResolutions,
    .full_palette = true,
    .draft_quality = true,
    .compression_methods{Compression::uncompressed, Compression::packbits, Compression::delta_row},
    .skips_blank_rows = true,
};

}  // namespace pcl

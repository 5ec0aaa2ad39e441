// The settings of one job: what the command line asks of the printer. The
// option stage fills the record, the settings checks derive the render
// algorithm, the driver turns scales into sizes, and the header writer reads
// it as it then stands. Every field is zero until something sets it.
#pragma once

#include <cstdint>

namespace pcl {

struct JobSettings {
    // Flags, set to 1.
    int nopack = 0;
    int dark = 0;
    int diffuse = 0;
    int dither = 0;
    int cluster = 0;
    int presentation = 0;
    // The output profile for PCL 5c printers (pcl_header.cpp).
    int pcl5c = 0;
    // Lengths in decipoints (1/720 inch).
    std::int32_t xsize = 0;
    std::int32_t ysize = 0;
    std::int32_t xshift = 0;
    std::int32_t yshift = 0;
    // The image's resolution in dots per inch (0: the printer's 180); only
    // with the profile for PCL 5c printers.
    std::int32_t resolution = 0;
    // Reals.
    double xscale = 0;
    double yscale = 0;
    double gamma = 0;
    // Derived from the render flags: 0 (printer default), 3 (ordered
    // dither), 4 (error diffusion) or 7 (cluster dither).
    int render_algorithm = 0;
};

}  // namespace pcl

// The settings of one job as the command line typed them. The option stage
// fills the record; convert() turns it into the request every page of the
// job makes (pcl::PageRequest), and nothing rewrites it after that. Every
// field is zero (false) until an option sets it.
#pragma once

#include <cstdint>

namespace cli {

struct JobSettings {
    bool nopack = false;
    bool dark = false;
    bool diffuse = false;
    bool dither = false;
    bool cluster = false;
    bool presentation = false;
    // The printer: the profile for PCL 5c printers instead of the PaintJet XL.
    bool pcl5c = false;
    // Lengths in decipoints (1/720 inch).
    std::int32_t xsize = 0;
    std::int32_t ysize = 0;
    std::int32_t xshift = 0;
    std::int32_t yshift = 0;
    // The images' resolution in dots per inch (0: 180).
    std::int32_t resolution = 0;
    // Reals.
    double xscale = 0;
    double yscale = 0;
    double gamma = 0;
};

}  // namespace cli

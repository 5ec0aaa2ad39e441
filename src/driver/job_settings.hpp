// The settings of one job as the command line typed them. The option stage
// fills the record; once an image is read, the settings are resolved with
// the printer's profile and the image's size into what each page sends
// (pcl::PageSettings), and nothing rewrites them after that. Every field is
// zero until an option sets it.
#pragma once

#include <cstdint>

namespace driver {

struct JobSettings {
    // Flags, set to 1.
    int nopack = 0;
    int dark = 0;
    int diffuse = 0;
    int dither = 0;
    int cluster = 0;
    int presentation = 0;
    // The printer: the profile for PCL 5c printers instead of the PaintJet XL.
    int pcl5c = 0;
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

}  // namespace driver

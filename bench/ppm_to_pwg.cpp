// A PPM image as a PWG raster page of a sheet at a resolution, as an IPP
// client streams it to a printer (bench/app.sh):
//   ppm_to_pwg DPI < image.ppm > page.pwg
#include <cups/raster.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/input.hpp"
#include "pixmap/ppm_reader.hpp"

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fputs("usage: ppm_to_pwg DPI < image.ppm > page.pwg\n", stderr);
        return 2;
    }
    const unsigned dpi = static_cast<unsigned>(std::atoi(argv[1]));
    base::Input input = base::Input::standard_input();
    pixmap::PpmReader reader(input);
    const auto cols = static_cast<unsigned>(reader.header().cols), rows = static_cast<unsigned>(reader.header().rows);
    cups_page_header2_t h{};
    h.cupsWidth = cols;
    h.cupsHeight = rows;
    h.cupsColorSpace = CUPS_CSPACE_SRGB;
    h.cupsColorOrder = CUPS_ORDER_CHUNKED;
    h.cupsBitsPerColor = 8;
    h.cupsBitsPerPixel = 24;
    h.cupsBytesPerLine = 3 * cols;
    h.cupsNumColors = 3;
    h.HWResolution[0] = h.HWResolution[1] = dpi;
    h.PageSize[0] = cols * 72 / dpi;
    h.PageSize[1] = rows * 72 / dpi;
    cups_raster_t* raster = cupsRasterOpen(STDOUT_FILENO, CUPS_RASTER_WRITE_PWG);
    cupsRasterWriteHeader2(raster, &h);
    std::vector<std::uint8_t> line(3 * cols);
    for (unsigned y = 0; y < rows; ++y) {
        reader.read_row(line.data());
        cupsRasterWritePixels(raster, line.data(), static_cast<unsigned>(line.size()));
    }
    cupsRasterClose(raster);
    return 0;
}

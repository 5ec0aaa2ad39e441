#include "app/printer_features.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "pcl/printer_profile.hpp"
#include "pcl/job_commands.hpp"
#include "pcl/page_request.hpp"

namespace app {

namespace {

// The eight colours, left to right.
constexpr std::uint8_t kBars[8][3] = {
    {0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 255, 255}, {255, 0, 255}, {255, 255, 0}, {255, 255, 255},
};

// The test page is this many inches wide and high.
constexpr int kTestPageWidthIn = 6;
constexpr int kTestPageHeightIn = 4;

bool write_all(int fd, const std::uint8_t* data, std::size_t n) {
    while (n > 0) {
        const ssize_t put = ::write(fd, data, n);
        if (put <= 0) return false;
        data += put;
        n -= static_cast<std::size_t>(put);
    }
    return true;
}

}  // namespace

// A black frame; inside it, apart from it by a white margin, the eight
// bars side by side, each outlined in black, so that the black bar stands
// apart from the frame and the white one shows.
std::vector<std::uint8_t> test_page_image(int cols, int rows) {
    const std::string header = "P6\n" + std::to_string(cols) + " " + std::to_string(rows) + "\n255\n";
    std::vector<std::uint8_t> image(header.begin(), header.end());
    image.reserve(header.size() + std::size_t{3} * static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows));
    const int frame = std::max(1, std::min(cols, rows) / 60);
    const int outline = std::max(1, frame / 3);
    const int left = 3 * frame, right = cols - 3 * frame, top = rows / 4, bottom = rows * 3 / 4;
    const int bar_width = std::max(1, (right - left) / 8);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
            const bool on_frame = x < frame || y < frame || x >= cols - frame || y >= rows - frame;
            const std::uint8_t* c = kBars[7];
            if (on_frame) {
                c = kBars[0];
            } else if (y >= top && y < bottom && x >= left && x < left + 8 * bar_width) {
                const int bar = (x - left) / bar_width;
                const int in_bar = (x - left) % bar_width;
                const bool on_outline =
                    in_bar < outline || in_bar >= bar_width - outline || y < top + outline || y >= bottom - outline;
                c = on_outline ? kBars[0] : kBars[bar];
            }
            image.insert(image.end(), c, c + 3);
        }
    }
    return image;
}

const char* test_page(pappl_printer_t* printer, char* buffer, std::size_t size) {
    pappl_pr_driver_data_t data;
    papplPrinterGetDriverData(printer, &data);
    // Pixel for pixel at the resolution the test page's job is laid out at.
    const int dpi =
        pcl::document_resolution(*static_cast<const pcl::PrinterProfile*>(data.extension), 0, data.x_default);
    const std::vector<std::uint8_t> image = test_page_image(kTestPageWidthIn * dpi, kTestPageHeightIn * dpi);
    const int fd = papplCreateTempFile(buffer, size, "testpage", "ppm");
    if (fd < 0) return nullptr;
    const bool written = write_all(fd, image.data(), image.size());
    ::close(fd);
    if (!written) {
        unlink(buffer);
        return nullptr;
    }
    return buffer;
}

void identify(pappl_printer_t* printer, pappl_identify_actions_t, const char* message) {
    if (message == nullptr || *message == '\0') message = papplPrinterGetName(printer);
    pappl_device_t* device = papplPrinterOpenDevice(printer);
    if (device == nullptr) return;  // busy printing: the job shows
    const std::vector<std::uint8_t> pjl = pcl::panel_message(message);
    papplDeviceWrite(device, pjl.data(), pjl.size());
    papplDeviceFlush(device);
    papplPrinterCloseDevice(printer);
}

bool update_status(pappl_printer_t* printer) {
    // A file has no state to ask for.
    const char* uri = papplPrinterGetDeviceURI(printer);
    if (uri == nullptr || std::strncmp(uri, "file:", 5) == 0) return true;
    pappl_device_t* device = papplPrinterOpenDevice(printer);
    if (device == nullptr) return true;
    const pappl_preason_t reported = papplDeviceGetStatus(device);
    papplPrinterCloseDevice(printer);
    papplPrinterSetReasons(printer, reported, PAPPL_PREASON_DEVICE_STATUS & ~reported);
    return true;
}

}  // namespace app

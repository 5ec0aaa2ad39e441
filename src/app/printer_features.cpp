/*
 * Writes a one-page PDF by hand from the printer's default settings, shows a message on the
 * printer's panel, and carries the device's state into the printer's reasons. For a test page, the
 * defaults are turned into words and points, drawn as a stream of PDF operators, wrapped in
 * numbered objects with a cross-reference table, and saved to a temporary file whose name is
 * returned. The panel message and the state query each open the printer's device for themselves,
 * and give up quietly when it cannot be opened.
 */
#include "app/printer_features.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pcl/printer_profile.hpp"
#include "pcl/job_commands.hpp"
#include "pcl/page_request.hpp"

namespace app {

namespace {

// The eight colours, left to right.
constexpr std::uint8_t kBars[8][3] = {
    {0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 255, 255}, {255, 0, 255}, {255, 255, 0}, {255, 255, 255},
};

// One write may take fewer bytes than it was given, so this goes on from where the last one
// stopped. An error or a write of nothing ends it with false, possibly with part of the data
// already in the file.
bool write_all(int fd, const char* data, std::size_t n) {
    while (n > 0) {
        const ssize_t put = ::write(fd, data, n);
        if (put <= 0) return false;
        data += put;
        n -= static_cast<std::size_t>(put);
    }
    return true;
}

// A number as PDF writes it.
std::string number(double v) {
    // Fixed notation, because PDF numbers have no exponent form; 612 becomes 612.00.
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

// Text as a PDF string: brackets and backslashes escaped, anything past
// ASCII as a question mark (the standard font has no more).
std::string pdf_text(std::string_view text) {
    std::string out = "(";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u >= 0x7f) {
            if ((u & 0xc0) != 0x80) out += '?';  // one mark for each character of UTF-8
        } else {
            out += c;
        }
    }
    return out + ")";
}

// A line of text at (x, y) in Helvetica of `size` points.
std::string text_line(double x, double y, double size, std::string_view text) {
    return "BT /F1 " + number(size) + " Tf " + number(x) + " " + number(y) + " Td " + pdf_text(text) + " Tj ET\n";
}

// The page's drawing: frame, corner marks, bars and words.
std::string page_content(const TestPageFacts& f) {
    // PDF measures from the lower left corner, so the top and right edges are the page size less
    // their margins: 612 by 792 with margins of 18 gives 594 and 774.
    const double left = f.left_pt, bottom = f.bottom_pt;
    const double right = f.width_pt - f.right_pt, top = f.length_pt - f.top_pt;
    std::string c = "0 G 0 g 1 w\n";
    // The printable area's edges, a line half a point inside them, and a
    // mark at each corner.
    c += number(left + 0.5) + " " + number(bottom + 0.5) + " " + number(right - left - 1) + " " +
         number(top - bottom - 1) + " re S\n";
    const double mark = 18;
    for (const double x : {left, right}) {
        for (const double y : {bottom, top}) {
            // Each mark runs diagonally inwards from its corner, so its sign depends on which edge
            // it starts at. The exact comparison holds because x and y are copies of these same
            // values.
            const double dx = x == left ? mark : -mark, dy = y == bottom ? mark : -mark;
            c += number(x) + " " + number(y) + " m " + number(x + dx) + " " + number(y + dy) + " l S\n";
        }
    }
    // The eight bars, each outlined.
    const double bars_left = left + 36, bars_width = right - left - 72;
    // With the default facts the bars span 576 - 72 = 504 points, 63 for each bar.
    const double bar = bars_width / 8, bar_bottom = bottom + (top - bottom) * 0.35, bar_height = 72;
    for (int i = 0; i < 8; ++i) {
        const double x = bars_left + bar * i;
        // PDF colour components run from 0 to 1. The B operator fills and strokes, which is what
        // keeps the white bar visible.
        c += number(kBars[i][0] / 255.0) + " " + number(kBars[i][1] / 255.0) + " " + number(kBars[i][2] / 255.0) +
             " rg " + number(x) + " " + number(bar_bottom) + " " + number(bar) + " " + number(bar_height) + " re B\n";
    }
    // The last bar left the fill colour white; without this the text below would not show.
    c += "0 g\n";
    double y = top - 54;
    c += text_line(left + 36, y, 18, "pclraster-printer-app test page");
    const std::pair<const char*, const std::string*> facts[] = {{"Printer: ", &f.printer},
                                                                {"Driver: ", &f.driver},
                                                                {"Media: ", &f.media},
                                                                {"Resolution: ", &f.resolution},
                                                                {"Printed: ", &f.date}};
    for (const auto& [label, value] : facts) {
        y -= 18;
        c += text_line(left + 36, y, 12, std::string(label) + *value);
    }
    y -= 24;
    c += text_line(left + 36, y, 12,
                   "The frame lies on the edges of the printable area; each bar is outlined in black.");
    const char* sample = "The quick brown fox jumps over the lazy dog. 0123456789";
    for (const double size : {8.0, 6.0, 4.0}) {
        // Moves down by the size of the line about to be drawn plus 6 points: 14, 12, then 10.
        y -= size + 6;
        // The first character of "8.00" is the label, which works only for whole sizes below 10.
        c += text_line(left + 36, y, size, number(size).substr(0, 1) + " point: " + sample);
    }
    return c;
}

}  // namespace

std::string test_page_pdf(const TestPageFacts& facts) {
    const std::string content = page_content(facts);
    // An object's number is its place in this array plus one, and the references such as "5 0 R"
    // rely on that order. The stream's length counts the content's last newline, which also puts
    // "endstream" on its own line.
    const std::string objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + number(facts.width_pt) + " " + number(facts.length_pt) +
            "] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < std::size(objects); ++i) {
        // Taken before the object is appended, so that it is the byte position of its "N 0 obj"
        // line, as the table needs.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t at : offsets) {
        char entry[32];
        // A cross-reference entry must be exactly 20 bytes, so the padding, the space before the
        // newline and the newline all count.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", at);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

namespace {

// The words of a model's tray or media type of an IPP keyword.
std::string label_of(std::span<const pcl::MediaChoice> choices, std::string_view keyword) {
    for (const pcl::MediaChoice& c : choices) {
        if (keyword == c.ipp_name) return c.label;
    }
    // A keyword the model does not list is shown as it stands.
    return std::string(keyword);
}

std::string paper_of(const pcl::PrinterProfile& model, const pappl_media_col_t& media) {
    for (const pcl::Paper& paper : model.papers) {
        if (std::string_view(media.size_name) == paper.pwg_name) return paper.name;
    }
    return media.size_name;
}

// 2540 hundredths of a millimetre make an inch of 72 points: 21590 gives 612.
double points(int hundredths_of_mm) { return hundredths_of_mm * 72.0 / 2540.0; }

std::string now() {
    const std::time_t at = std::time(nullptr);
    std::tm date{};
    localtime_r(&at, &date);
    char text[64] = "";
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M %Z", &date);
    return text;
}

}  // namespace

const char* test_page(pappl_printer_t* printer, char* buffer, std::size_t size) {
    pappl_pr_driver_data_t data;
    papplPrinterGetDriverData(printer, &data);
    const auto& model = *static_cast<const pcl::PrinterProfile*>(data.extension);
    const pappl_media_col_t& media = data.media_default;
    TestPageFacts facts;
    facts.printer = papplPrinterGetName(printer);
    facts.driver = std::string(data.make_and_model) + " (" + papplPrinterGetDriverName(printer) + ")";
    facts.media = paper_of(model, media) + ", " + label_of(model.trays, media.source) + ", " +
                  label_of(model.media_types, media.type);
    facts.resolution = std::to_string(data.x_default) + " dpi";
    facts.date = now();
    facts.width_pt = points(media.size_width);
    facts.length_pt = points(media.size_length);
    facts.left_pt = points(media.left_margin);
    facts.right_pt = points(media.right_margin);
    facts.bottom_pt = points(media.bottom_margin);
    facts.top_pt = points(media.top_margin);
    const std::string pdf = test_page_pdf(facts);
    const int fd = papplCreateTempFile(buffer, size, "testpage", "pdf");
    if (fd < 0) return nullptr;
    const bool written = write_all(fd, pdf.data(), pdf.size());
    ::close(fd);
    if (!written) {
        // A partly written file is removed, since the caller gets no name to find it by.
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
    // Device writes are buffered, so the message is pushed out before the device is closed.
    papplDeviceFlush(device);
    papplPrinterCloseDevice(printer);
}

bool update_status(pappl_printer_t* printer) {
    // A file has no state to ask for.
    const char* uri = papplPrinterGetDeviceURI(printer);
    if (uri == nullptr || std::strncmp(uri, "file:", 5) == 0) return true;
    pappl_device_t* device = papplPrinterOpenDevice(printer);
    // The reasons stay as they were last reported when the device cannot be opened.
    if (device == nullptr) return true;
    const pappl_preason_t reported = papplDeviceGetStatus(device);
    papplPrinterCloseDevice(printer);
    // The second argument adds reasons and the third removes them. Device reasons no longer
    // reported are cleared, so an earlier paper-out goes away once the device stops saying so,
    // while reasons outside the device mask are not removed.
    papplPrinterSetReasons(printer, reported, PAPPL_PREASON_DEVICE_STATUS & ~reported);
    return true;
}

}  // namespace app

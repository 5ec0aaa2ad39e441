// What the printer application does for a printer besides printing jobs:
// its test page (a PDF, printed as any PDF is), identifying the printer (a message on its panel), and its
// state as its device reports it.
#pragma once

#include <pappl/pappl.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace app {

// What a test page says it was printed with.
struct TestPageFacts {
    std::string printer;     // the printer's name
    std::string driver;      // its model, and the driver's name
    std::string media;       // paper, tray and media type, in words
    std::string resolution;  // "600 dpi"
    std::string date;        // when it was printed
    double width_pt = 612;   // the page, 1/72 inch
    double length_pt = 792;
    // The printable area's margins, 1/72 inch.
    double left_pt = 18, right_pt = 18, bottom_pt = 18, top_pt = 18;
};

// The test page as a PDF of one page of the paper's size: a frame on the
// edges of the printable area with marks at its corners, bars of the eight
// colours a printer's inks make (black, the primaries, their mixes, white,
// each outlined), what it was printed with, and text at 8, 6 and 4 points.
std::string test_page_pdf(const TestPageFacts& facts);

// PAPPL's test page callback: the test page for the printer's defaults
// (its paper, tray, media type and resolution), in a temporary file whose
// name goes into `buffer`; null when it cannot be written.
const char* test_page(pappl_printer_t* printer, char* buffer, std::size_t size);

// PAPPL's identify callback: a PCL 5c printer shows `message` (or the
// printer's name) on its panel until its next job.
void identify(pappl_printer_t* printer, pappl_identify_actions_t actions, const char* message);

// PAPPL's status callback: the printer's state reasons as its device
// reports them (paper out, offline, ...), when the device is free to ask.
bool update_status(pappl_printer_t* printer);

}  // namespace app

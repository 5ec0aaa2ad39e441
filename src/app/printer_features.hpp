// What the printer application does for a printer besides printing jobs:
// its test page, identifying the printer (a message on its panel), and its
// state as its device reports it.
#pragma once

#include <pappl/pappl.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace app {

// The test page as a PPM image of `cols` x `rows` pixels: a frame, and bars
// of the eight colours a printer's inks make (black, the primaries, their
// mixes, white), as a printer with the fewest colours prints it.
std::vector<std::uint8_t> test_page_image(int cols, int rows);

// PAPPL's test page callback: the test page, sized for the printer's
// resolution its job is laid out at, in a temporary file whose name goes into
// `buffer`; null when it cannot be written.
const char* test_page(pappl_printer_t* printer, char* buffer, std::size_t size);

// PAPPL's identify callback: a PCL 5c printer shows `message` (or the
// printer's name) on its panel until its next job.
void identify(pappl_printer_t* printer, pappl_identify_actions_t actions, const char* message);

// PAPPL's status callback: the printer's state reasons as its device
// reports them (paper out, offline, ...), when the device is free to ask.
bool update_status(pappl_printer_t* printer);

}  // namespace app

// Words for what commands say, as a listing puts them: names of
// compression methods and render algorithms, and phrases appended part by
// part to one string.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "decode/pcl_parser.hpp"

namespace decode {

const char* method_name(int method);     // "PackBits"; "unknown" for no method's number
const char* render_name(int algorithm);  // "error diffusion"; "other" for no algorithm's number
// Paper handling, as its commands number it; "other" for another number.
const char* paper_name(int code);  // ESC&l#A: "Letter"
// A paper's size in points and where the printer's logical page begins on
// it, in 1/300 inch from the sheet's left edge; none for a code of no paper
// (a custom sheet's size is its own).
struct SheetGeometry {
    int width_pt = 0;
    int length_pt = 0;
    int logical_left_dots = 0;
};
std::optional<SheetGeometry> paper_geometry(int code);
const char* tray_name(int tray);      // ESC&l#H: "manual feed"
const char* media_name(int type);     // ESC&l#M: "glossy"
const char* duplex_name(int duplex);  // ESC&l#S: "long edge"
const char* side_name(int side);      // ESC&a#G: "front"

// Appends the parts of a phrase: a listing is built in one string, without
// a string for every word.
void say(std::string& out, std::initializer_list<std::string_view> parts);

// A parameter as a small whole number for naming it; -1 when it is no such
// number (a value of any size may stand in a job).
int small_number(const Parameter& p);

}  // namespace decode

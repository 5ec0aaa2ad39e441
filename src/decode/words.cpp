/*
 * Turns the numbers that commands carry into fixed words, and paper codes into sheet sizes. The
 * lookups hand out string literals, so a caller may keep the pointer and frees nothing. Each has
 * an answer for a number it doesn't list, so a job's odd value can't stop a listing. The -1 of
 * small_number matches no case or paper code and ends in those same fallbacks.
 */
#include "decode/words.hpp"

#include <cmath>

namespace decode {

const char* method_name(int method) {
    switch (method) {
        case 0: return "uncompressed";
        case 1: return "run length";
        case 2: return "PackBits";
        case 3: return "delta row";
        default: return "unknown";
    }
}

const char* render_name(int algorithm) {
    switch (algorithm) {
        case 0: return "printer default";
        case 3: return "ordered dither";
        case 4: return "error diffusion";
        case 7: return "cluster dither";
        default: return "other";
    }
}

namespace {

// The papers by their ESC&l#A codes: name, size in points and where the
// printer's logical page begins (1/300 inch from the sheet's left: 1/4 inch
// on US sizes, 71/300 on ISO sizes).
struct PaperWords {
    int code;
    const char* name;
    SheetGeometry sheet;
};
constexpr int kUs = 75, kIso = 71;
// Searched from the front, so a code listed twice would give its first entry. Points are 72 an
// inch: Letter's 612 by 792 becomes 2550 by 3300 pixels at 300 dpi. Code 2 must stay, as
// SheetPainter starts from it after each reset.
constexpr PaperWords kPapers[] = {
    {1, "Executive", {522, 756, kUs}}, {2, "Letter", {612, 792, kUs}},   {3, "Legal", {612, 1008, kUs}},
    {6, "Ledger", {792, 1224, kUs}},   {24, "A6", {297, 420, kIso}},     {25, "A5", {420, 595, kIso}},
    {26, "A4", {595, 842, kIso}},      {27, "A3", {842, 1191, kIso}},    {45, "JIS B5", {516, 729, kIso}},
    {46, "JIS B4", {729, 1032, kIso}}, {71, "Hagaki", {284, 419, kIso}}, {72, "Oufuku", {420, 567, kIso}},
    {80, "Monarch", {279, 540, kUs}},  {81, "Com-10", {297, 684, kUs}},  {90, "DL", {312, 624, kIso}},
    {91, "C5", {459, 649, kIso}},      {100, "B5", {499, 709, kIso}},
};

}  // namespace

const char* paper_name(int code) {
    // Named here and kept out of the table: select_paper tries paper_geometry first, and an entry
    // for 101 would hide the size the job set.
    if (code == 101) return "custom";
    for (const PaperWords& p : kPapers) {
        if (p.code == code) return p.name;
    }
    return "other";
}

std::optional<SheetGeometry> paper_geometry(int code) {
    for (const PaperWords& p : kPapers) {
        if (p.code == code) return p.sheet;
    }
    return std::nullopt;
}

const char* tray_name(int tray) {
    switch (tray) {
        case 0: return "eject the page";
        case 1: return "main tray";
        case 2: return "manual feed";
        case 3: return "multipurpose tray";
        case 4: return "bottom tray";
        case 5: return "large capacity tray";
        case 6: return "envelope feeder";
        case 7: return "automatic";
        default: return "other";
    }
}

const char* media_name(int type) {
    switch (type) {
        case 0: return "plain";
        case 1: return "bond";
        case 2: return "special";
        case 3: return "glossy";
        case 4: return "transparency";
        default: return "other";
    }
}

const char* duplex_name(int duplex) {
    switch (duplex) {
        case 0: return "one-sided";
        case 1: return "long edge";
        case 2: return "short edge";
        default: return "other";
    }
}

const char* side_name(int side) {
    switch (side) {
        case 0: return "next side";
        case 1: return "front";
        case 2: return "back";
        default: return "other";
    }
}

// Adds to what `out` holds. No part may view `out` itself, since growing it for an earlier part
// can move its bytes.
void say(std::string& out, std::initializer_list<std::string_view> parts) {
    for (std::string_view part : parts) out += part;
}

int small_number(const Parameter& p) {
    const double v = p.number();
    // The range is tested before the cast because converting a double that doesn't fit an int is
    // undefined. So 3.0 gives 3, while 2.5 and 256 give -1.
    return v >= 0 && v <= 255 && v == std::floor(v) ? static_cast<int>(v) : -1;
}

}  // namespace decode

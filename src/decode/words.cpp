/*
 * Turns the numbers in a job's commands into names for a listing and appends phrases to its
 * string. A parameter goes through small_number first, which maps whatever is not a whole number
 * from 0 to 255 to -1; no table has a case for that, so it falls to the default name. The names
 * are string literals, so callers may keep views of them without owning anything.
 */
#include "decode/words.hpp"

#include <cmath>

namespace decode {

// The four named numbers are the ones set_compression accepts.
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

// The codes have gaps, and a number within one, such as 4 or 5, gets "other" just as -1 does.
const char* paper_name(int code) {
    switch (code) {
        case 1: return "Executive";
        case 2: return "Letter";
        case 3: return "Legal";
        case 6: return "Ledger";
        case 24: return "A6";
        case 25: return "A5";
        case 26: return "A4";
        case 27: return "A3";
        case 45: return "JIS B5";
        case 46: return "JIS B4";
        case 71: return "Hagaki";
        case 72: return "Oufuku";
        case 80: return "Monarch";
        case 81: return "Com-10";
        case 90: return "DL";
        case 91: return "C5";
        case 100: return "B5";
        case 101: return "custom";
        default: return "other";
    }
}

// 0 names an action and not a tray.
const char* tray_name(int tray) {
    switch (tray) {
        case 0: return "eject the page";
        case 1: return "main tray";
        case 2: return "manual feed";
        case 3: return "manual envelope feed";
        case 4: return "lower tray";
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

// 0 is relative to the side before it, while 1 and 2 name a fixed side.
const char* side_name(int side) {
    switch (side) {
        case 0: return "next side";
        case 1: return "front";
        case 2: return "back";
        default: return "other";
    }
}

// Appends after what `out` already holds and adds no separators, so spaces and commas belong in
// the parts. No part may view `out` itself, since an earlier append can move its buffer.
void say(std::string& out, std::initializer_list<std::string_view> parts) {
    for (std::string_view part : parts) out += part;
}

int small_number(const Parameter& p) {
    const double v = p.number();
    // The range is tested before the cast, because converting a double too large for an int is
    // undefined. NaN fails the comparisons and gives -1 too; 26 gives 26, while 26.5, 300 and -2
    // give -1.
    return v >= 0 && v <= 255 && v == std::floor(v) ? static_cast<int>(v) : -1;
}

}  // namespace decode

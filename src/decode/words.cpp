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

void say(std::string& out, std::initializer_list<std::string_view> parts) {
    for (std::string_view part : parts) out += part;
}

int small_number(const Parameter& p) {
    const double v = p.number();
    return v >= 0 && v <= 255 && v == std::floor(v) ? static_cast<int>(v) : -1;
}

}  // namespace decode

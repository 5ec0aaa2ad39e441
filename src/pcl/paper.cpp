#include "pcl/paper.hpp"

#include <cmath>
#include <cstdlib>

#include "pcl/printer_models.hpp"

namespace pcl {

namespace {
std::int32_t dots(double points) { return static_cast<std::int32_t>(std::lround(points * 300.0 / 72.0)); }
}  // namespace

std::optional<Paper> paper_of(const PrinterProfile& printer, unsigned width_pt, unsigned length_pt) {
    for (const Paper& p : printer.papers) {
        if (std::abs(static_cast<int>(width_pt) - p.width_pt) <= 1 &&
            std::abs(static_cast<int>(length_pt) - p.length_pt) <= 1) {
            return p;
        }
    }
    return std::nullopt;
}

// A custom sheet (a size without a code of its own) has the logical page of
// US sizes (measured on a PCL 5c interpreter).
Placement placement_of(const PrinterProfile& printer, unsigned width_pt, unsigned length_pt, unsigned left_pt,
                       unsigned top_pt) {
    const std::optional<Paper> paper = paper_of(printer, width_pt, length_pt);
    Placement p;
    if (paper && paper->code != 0) {
        p.paper.paper_code = paper->code;
    } else {
        p.paper = {kCustomPaper, static_cast<std::int32_t>(width_pt) * 10, static_cast<std::int32_t>(length_pt) * 10};
    }
    p.x = dots(left_pt) - (paper ? paper->logical_left_dots : kUsLogicalLeft);
    p.y = dots(static_cast<double>(length_pt) - top_pt);
    return p;
}

}  // namespace pcl

#include "pcl/paper.hpp"

#include <cmath>
#include <cstdlib>

namespace pcl {

namespace {

// The logical page begins 1/4 inch from the sheet's left on US sizes and
// 71/300 inch on ISO sizes (measured on a PCL 5c interpreter).
constexpr int kUs = 75;
constexpr int kIso = 71;

constexpr Paper kPapers[] = {
    {1, 522, 756, kUs},     // Executive
    {2, 612, 792, kUs},     // Letter
    {3, 612, 1008, kUs},    // Legal
    {6, 792, 1224, kUs},    // Ledger, Tabloid
    {25, 420, 595, kIso},   // A5
    {26, 595, 842, kIso},   // A4
    {27, 842, 1191, kIso},  // A3
    {45, 516, 729, kIso},   // B5 (JIS)
    {80, 279, 540, kUs},    // Monarch
    {81, 297, 684, kUs},    // Com-10
    {90, 312, 624, kIso},   // DL
    {91, 459, 649, kIso},   // C5
    {100, 499, 709, kIso},  // B5 (ISO)
};

std::int32_t dots(double points) { return static_cast<std::int32_t>(std::lround(points * 300.0 / 72.0)); }

}  // namespace

std::optional<Paper> paper_of(unsigned width_pt, unsigned length_pt) {
    for (const Paper& p : kPapers) {
        if (std::abs(static_cast<int>(width_pt) - p.width_pt) <= 1 &&
            std::abs(static_cast<int>(length_pt) - p.length_pt) <= 1) {
            return p;
        }
    }
    return std::nullopt;
}

Placement placement_of(unsigned width_pt, unsigned length_pt, unsigned left_pt, unsigned top_pt) {
    const std::optional<Paper> paper = paper_of(width_pt, length_pt);
    Placement p;
    p.paper_code = paper ? paper->code : 0;
    p.x = dots(left_pt) - (paper ? paper->logical_left_dots : kUs);
    p.y = dots(static_cast<double>(length_pt) - top_pt);
    return p;
}

}  // namespace pcl

/*
 * Turns the arguments into a settings record and the file names after it. parse_command_line()
 * finds an option by its leading part and stores the value through the entry's member pointer, so
 * a new option of an existing kind needs only a field and a table row. Zero in a field doubles as
 * "not given", which check_conflicts() relies on. That check is a separate step and belongs before
 * render_algorithm_of(), which takes the first flag it finds set.
 */
#include "cli/options.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "base/failure.hpp"
#include "pcl/page_settings.hpp"
#include "pcl/printer_models.hpp"

namespace cli {

const std::string_view kUsageText =
    "[-nopack] [-pcl5c] [-resolution <dpi>] [-gamma <n>] [-presentation] [-dark]\n"
    "            [-diffuse] [-cluster] [-dither]\n"
    "            [-xshift <s>] [-yshift <s>]\n"
    "            [-xsize|-width|-xscale <s>] [-ysize|-height|-yscale <s>]\n"
    "            [ppmfile]";

namespace {

using S = JobSettings;

// Table order decides what an abbreviation means: "-x" is -xsize, "-d" is
// -dark, "-" alone is -gamma, "-p" is -presentation and "-pc" -pcl5c. New
// options go at the end, so that every abbreviation keeps its meaning.
constexpr OptionEntry kOptions[] = {
    {"-gamma", ValueKind::Real, nullptr, nullptr, &S::gamma},
    {"-presentation", ValueKind::Flag, &S::presentation},
    {"-width", ValueKind::Dimension, nullptr, &S::xsize},
    {"-xsize", ValueKind::Dimension, nullptr, &S::xsize},
    {"-height", ValueKind::Dimension, nullptr, &S::ysize},
    {"-ysize", ValueKind::Dimension, nullptr, &S::ysize},
    {"-xscale", ValueKind::Real, nullptr, nullptr, &S::xscale},
    {"-yscale", ValueKind::Real, nullptr, nullptr, &S::yscale},
    {"-xshift", ValueKind::Dimension, nullptr, &S::xshift},
    {"-yshift", ValueKind::Dimension, nullptr, &S::yshift},
    {"-dark", ValueKind::Flag, &S::dark},
    {"-diffuse", ValueKind::Flag, &S::diffuse},
    {"-dither", ValueKind::Flag, &S::dither},
    {"-cluster", ValueKind::Flag, &S::cluster},
    {"-nopack", ValueKind::Flag, &S::nopack},
    {"-pcl5c", ValueKind::Flag, &S::pcl5c},  // after -presentation, so that "-p" stays that
    {"-resolution", ValueKind::Dpi, nullptr, &S::resolution},
};

[[noreturn]] void usage() { base::fail_usage(std::string(kUsageText)); }

// An argument selects an option when it is a leading part of the name; case
// matters, and an argument longer than the name selects nothing.
const OptionEntry* find_option(std::string_view arg) {
    for (const OptionEntry& option : kOptions) {
        // The first match wins even when the text fits several names: "-xs" is -xsize, and -xscale
        // needs at least "-xsc". An empty argument would match the first entry; the caller keeps
        // those out.
        if (arg.size() <= option.name.size() && option.name.substr(0, arg.size()) == arg) return &option;
    }
    return nullptr;
}

[[noreturn]] void length_out_of_range(std::string_view value) {
    base::fail(base::Message::length_out_of_range, {value});
}

// Reals are read the way atof reads them (a text without a number is 0), but
// must be finite: an infinite or undefined value has no place in the job.
double parse_real(std::string_view option, const std::string& value) {
    // Text after the number is ignored, so "1.5x" is 1.5. "1e999" overflows to infinity and is
    // refused below, as is "nan".
    double v = std::strtod(value.c_str(), nullptr);
    if (!std::isfinite(v)) base::fail(base::Message::value_out_of_range, {option, value});
    return v;
}

// Digits only, from 75 to 1200.
std::int32_t parse_dpi(std::string_view option, const std::string& value) {
    std::int32_t dpi = 0;
    for (char c : value) {
        // The bound is tested before each multiplication, so dpi never passes 12009 and cannot
        // overflow, however long the text is.
        if (c < '0' || c > '9' || dpi > 1200) base::fail(base::Message::value_out_of_range, {option, value});
        dpi = dpi * 10 + (c - '0');
    }
    // An empty value arrives here as 0 and is refused too.
    if (dpi < 75 || dpi > 1200) base::fail(base::Message::value_out_of_range, {option, value});
    return dpi;
}

}  // namespace

// Splits the value into leading digits and a unit, then scales in 64 bits: "2in" gives 1440, "3pt"
// gives 30. Signs and fractions are refused as bad units, since only digits are taken: "1.5in"
// leaves ".5in".
std::int32_t parse_length(std::string_view value) {
    std::size_t digits = 0;
    while (digits < value.size() && value[digits] >= '0' && value[digits] <= '9') ++digits;
    // Two characters decide the unit, so "3inch" reads as 3 inches; a refusal quotes the whole
    // rest.
    const std::string_view unit = value.substr(digits, 2);
    const std::string_view rest = value.substr(digits);

    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    std::int64_t number = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        number = number * 10 + (value[i] - '0');
        // Checked at each digit, which keeps the next step and the products below well inside 64
        // bits.
        if (number > kMax) length_out_of_range(value);
    }

    std::int64_t decipoints;
    if (rest.empty()) {
        decipoints = number * pcl::kDecipointsPerPixel;
    } else if (unit == "pt") {
        decipoints = number * 10;
    } else if (unit == "dp") {
        decipoints = number;
    } else if (unit == "in") {
        decipoints = number * 720;
    } else if (unit == "cm") {
        // The fraction is cut off, not rounded: 2 cm is 566.93 decipoints and gives 566.
        decipoints = static_cast<std::int64_t>(static_cast<double>(number) * 283.46457);
    } else {
        base::fail(base::Message::illegal_unit, {rest});
    }
    // A number that fits can still be too long in its unit: 3000000in is 2160000000 decipoints,
    // above 2147483647.
    if (decipoints > kMax) length_out_of_range(value);
    return static_cast<std::int32_t>(decipoints);
}

CommandLine parse_command_line(std::span<const std::string> args) {
    CommandLine result;
    std::size_t i = 0;
    // An empty argument ends the options as well and is kept as a file name.
    while (i < args.size() && !args[i].empty() && args[i][0] == '-') {
        const OptionEntry* option = find_option(args[i]);
        if (option == nullptr) usage();
        if (option->kind == ValueKind::Flag) {
            result.settings.*(option->flag) = true;
            ++i;
            continue;
        }
        if (i + 1 >= args.size()) usage();
        // Taken as the value even when it begins with "-".
        const std::string& value = args[i + 1];
        if (option->kind == ValueKind::Real) {
            result.settings.*(option->real) = parse_real(option->name, value);
        } else if (option->kind == ValueKind::Dpi) {
            result.settings.*(option->integer) = parse_dpi(option->name, value);
        } else {
            // -width and -xsize share a field, as do -height and -ysize; the last one given holds.
            result.settings.*(option->integer) = parse_length(value);
        }
        i += 2;
    }
    result.files.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
    return result;
}

void check_conflicts(const JobSettings& s) {
    // Each flag counts as 0 or 1, so two of them make 2 and refuse.
    if (int{s.diffuse} + int{s.dither} + int{s.cluster} > 1) base::fail(base::Message::render_conflict);
    if (s.xsize != 0 && s.xscale != 0) base::fail(base::Message::xsize_conflict);
    if (s.ysize != 0 && s.yscale != 0) base::fail(base::Message::ysize_conflict);
    if (s.resolution != 0 && !s.pcl5c) base::fail(base::Message::resolution_without_pcl5c);
}

const pcl::PrinterProfile& printer_of(const JobSettings& s) { return s.pcl5c ? pcl::kPcl5c : pcl::kPaintJetXl; }

pcl::RenderAlgorithm render_algorithm_of(const JobSettings& s) {
    using R = pcl::RenderAlgorithm;
    return s.diffuse   ? R::error_diffusion
           : s.dither  ? R::ordered_dither
           : s.cluster ? R::cluster_dither
                       : R::printer_default;
}

}  // namespace cli

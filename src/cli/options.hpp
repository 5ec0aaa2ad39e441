// The command line: a fixed table of options, matched by leading part in
// table order, with lengths in pixels, points, decipoints, inches or
// centimetres; then at most one file name. Also the checks that refuse
// settings which cannot go together.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/job_settings.hpp"
#include "pcl/page_request.hpp"
#include "pcl/printer_profile.hpp"

namespace cli {

// Dimension: a length with its unit; Real: a number as atof reads it;
// Flag: no value; Dpi: a whole number of dots per inch, 75 to 1200.
enum class ValueKind : std::uint8_t { Dimension, Real, Flag, Dpi };

// One entry of the option table: its name with the leading "-", its kind,
// and the field of the settings record it sets.
struct OptionEntry {
    std::string_view name;
    ValueKind kind;
    bool JobSettings::*flag = nullptr;             // Flag
    std::int32_t JobSettings::*integer = nullptr;  // Dimension and Dpi
    double JobSettings::*real = nullptr;           // Real
};

extern const std::string_view kUsageText;

struct CommandLine {
    JobSettings settings;
    std::vector<std::string> files;  // what follows the options
};

// Reads the options that lead the arguments (program name excluded); stops
// at the first argument that does not begin with "-". Refuses an unknown
// option or a missing value with the usage text, a bad unit or an
// out-of-range value with a message.
CommandLine parse_command_line(std::span<const std::string> args);

// A length with its unit ("pt", "dp", "in", "cm", or pixels at 180 dpi when
// none) in decipoints.
std::int32_t parse_length(std::string_view value);

// The printer the job is for: a PCL 5c printer with -pcl5c, else the
// PaintJet XL.
const pcl::PrinterProfile& printer_of(const JobSettings& settings);

// Refuses settings that cannot go together: more than one render
// algorithm, a size and a scale on one axis, -resolution without -pcl5c.
void check_conflicts(const JobSettings& settings);

// The render algorithm asked for: error diffusion for -diffuse, ordered
// dither for -dither, cluster dither for -cluster, else the printer's own.
pcl::RenderAlgorithm render_algorithm_of(const JobSettings& settings);

}  // namespace cli

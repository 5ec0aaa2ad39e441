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

#include "pcl/job_settings.hpp"

namespace driver {

// Dimension: a length with its unit; Real: a number as atof reads it;
// Flag: no value; Dpi: a whole number of dots per inch, 75 to 1200.
enum class ValueKind { Dimension, Real, Flag, Dpi };

// One entry of the option table: its name with the leading "-", its kind,
// and the field of the settings record it sets.
struct OptionEntry {
    std::string_view name;
    ValueKind kind;
    std::int32_t pcl::JobSettings::*whole;  // Dimension, Flag and Dpi
    double pcl::JobSettings::*real;         // Real
};

extern const std::string_view kUsageText;

struct CommandLine {
    pcl::JobSettings settings;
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

// Refuses conflicting settings (and -resolution without -pcl5c); returns
// the render algorithm: 4 for -diffuse, 3 for -dither, 7 for -cluster,
// else 0.
int check_settings(const pcl::JobSettings& settings);

}  // namespace driver

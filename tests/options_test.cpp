// The command line: abbreviations, units, reals, usage, and the conflicts.
#include "cli/options.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "pcl/page_request.hpp"

namespace {

// Splits at white space and drops empty pieces, so a line cannot express an empty argument. A test
// that needs one builds its vector by hand.
std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

cli::CommandLine parse(const std::string& line) {
    const auto args = words(line);
    return cli::parse_command_line(args);
}

// Reduces a parse to one string that tables can compare: "usage" for a usage failure whatever its
// message, the message itself for other failures, and "accepted" when nothing is thrown.
std::string refusal(const std::string& line) {
    try {
        parse(line);
    } catch (const base::UsageFailure&) {
        return "usage";
    } catch (const base::Failure& f) {
        return f.what();
    }
    return "accepted";
}

TEST(Options, LengthsInEveryUnit) {
    // Results are in decipoints, 720 to the inch: 1cm is 283.46, cut to 283. A bare number counts
    // 4 decipoints, one dot at 180 dpi, so 7 gives 28. A unit is known by its leading letters, so
    // 12ptx reads as 12pt, and missing digits count as zero. The last case is the largest whole
    // number of inches a 32-bit result holds.
    const std::pair<const char*, std::int32_t> cases[] = {
        {"12pt", 120},
        {"5dp", 5},
        {"1in", 720},
        {"1cm", 283},
        {"3cm", 850},
        {"7", 28},
        {"1inch", 720},
        {"12ptx", 120},
        {"", 0},
        {"pt", 0},
        {"0in", 0},
        {"007dp", 7},
        {"2982616in", 2147483520},
    };
    for (auto [value, decipoints] : cases) EXPECT_EQ(cli::parse_length(value), decipoints) << value;
}

TEST(Options, SettingsFromCommandLines) {
    // Every field is listed in each row, zeros included, so a case also proves that its options
    // left the other settings alone.
    struct Case {
        const char* line;
        std::int32_t xsize, ysize, xshift, yshift;
        double gamma, xscale;
        int nopack, dark, presentation, diffuse;
    };
    // An option that takes a value takes the next word whatever it looks like: in "-gamma -nopack"
    // the second word is read as a number, gives 0, and packing stays on. Reals are read as far as
    // they make sense, so 1e2x is 100 and abc is 0. A lone "-" is the shortest abbreviation of
    // -gamma. Repeating -dark leaves it at 1; it does not count up.
    const Case cases[] = {
        {"-xsize 12pt", 120, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"-x 1in -w 2in", 1440, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // -w is -width, the same setting, later wins
        {"-h 10 -ysize 1in", 0, 720, 0, 0, 0, 0, 0, 0, 0, 0},
        {"-xsh 100 -ysh 1dp", 0, 0, 400, 1, 0, 0, 0, 0, 0, 0},
        {"-gamma 2.2", 0, 0, 0, 0, 2.2, 0, 0, 0, 0, 0},
        {"-gamma abc", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"-gamma -nopack", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"- 1.5", 0, 0, 0, 0, 1.5, 0, 0, 0, 0, 0},
        {"-gamma 1e2x", 0, 0, 0, 0, 100, 0, 0, 0, 0, 0},
        {"-xsc 1.5", 0, 0, 0, 0, 0, 1.5, 0, 0, 0, 0},
        {"-dark -dark -d", 0, 0, 0, 0, 0, 0, 0, 1, 0, 0},
        {"-p -n -di", 0, 0, 0, 0, 0, 0, 1, 0, 1, 1},
    };
    for (const Case& c : cases) {
        const cli::JobSettings s = parse(c.line).settings;
        EXPECT_EQ(s.xsize, c.xsize) << c.line;
        EXPECT_EQ(s.ysize, c.ysize) << c.line;
        EXPECT_EQ(s.xshift, c.xshift) << c.line;
        EXPECT_EQ(s.yshift, c.yshift) << c.line;
        EXPECT_DOUBLE_EQ(s.gamma, c.gamma) << c.line;
        EXPECT_DOUBLE_EQ(s.xscale, c.xscale) << c.line;
        EXPECT_EQ(s.nopack, c.nopack) << c.line;
        EXPECT_EQ(s.dark, c.dark) << c.line;
        EXPECT_EQ(s.presentation, c.presentation) << c.line;
        EXPECT_EQ(s.diffuse, c.diffuse) << c.line;
    }
}

TEST(Options, AbbreviationsSelectTheFirstEntryInTableOrder) {
    // "-di" begins both -diffuse and -dither and goes to -diffuse, which stands earlier; a third
    // letter is needed to reach -dither. In the same way "-y" is -ysize, where 3 becomes 12
    // decipoints, and -yscale needs "-ysc".
    EXPECT_EQ(parse("-dit").settings.dither, 1);
    EXPECT_EQ(parse("-di").settings.diffuse, 1);
    EXPECT_EQ(parse("-c").settings.cluster, 1);
    EXPECT_EQ(parse("-y 3").settings.ysize, 12);
    EXPECT_EQ(parse("-ysc 2").settings.yscale, 2.0);
}

// The option an argument selects, by the setting it changes.
std::string selected(const std::string& arg) {
    // The second word serves both kinds of option: one with a value takes 100, which leaves its
    // setting non-zero, and a flag leaves it behind as a file name. -width and -height show up as
    // xsize and ysize because they change the same settings.
    const std::vector<std::string> args = {arg, "100"};
    const cli::JobSettings s = cli::parse_command_line(args).settings;
    const std::pair<const char*, bool> fields[] = {
        {"-gamma", s.gamma != 0},
        {"-presentation", s.presentation != 0},
        {"xsize", s.xsize != 0},
        {"ysize", s.ysize != 0},
        {"-xscale", s.xscale != 0},
        {"-yscale", s.yscale != 0},
        {"-xshift", s.xshift != 0},
        {"-yshift", s.yshift != 0},
        {"-dark", s.dark != 0},
        {"-diffuse", s.diffuse != 0},
        {"-dither", s.dither != 0},
        {"-cluster", s.cluster != 0},
        {"-nopack", s.nopack != 0},
        {"-pcl5c", s.pcl5c != 0},
        {"-resolution", s.resolution != 0},
    };
    // Names are joined rather than returned at the first hit, so an argument that changed two
    // settings gives a string equal to no expected name, and one that changed none gives an empty
    // string.
    std::string names;
    for (const auto& [name, set] : fields) {
        if (set) names += name;
    }
    return names;
}

TEST(Options, EveryAbbreviationKeepsItsMeaningWithThePcl5cOption) {
    // The fifteen options in table order, as they stood before -pcl5c was
    // added at the end: each leading part of each name selects the first
    // of them that begins with it, and only parts of "-pcl5c" that begin no
    // other name select -pcl5c.
    const std::vector<std::pair<std::string, std::string>> before = {
        {"-gamma", "-gamma"},   {"-presentation", "-presentation"},
        {"-width", "xsize"},    {"-xsize", "xsize"},
        {"-height", "ysize"},   {"-ysize", "ysize"},
        {"-xscale", "-xscale"}, {"-yscale", "-yscale"},
        {"-xshift", "-xshift"}, {"-yshift", "-yshift"},
        {"-dark", "-dark"},     {"-diffuse", "-diffuse"},
        {"-dither", "-dither"}, {"-cluster", "-cluster"},
        {"-nopack", "-nopack"},
    };
    // Works out the expected option from the list itself, for every leading part from the lone "-"
    // up to the full name. For example "-xs" meets -xsize first and gives xsize, while "-xsc" fits
    // just -xscale.
    for (const auto& [name, _] : before) {
        for (std::size_t n = 1; n <= name.size(); ++n) {
            const std::string arg = name.substr(0, n);
            std::string expected;
            for (const auto& [other, setting] : before) {
                // When the other name is shorter than the argument, compare uses all of that name
                // and finds it unequal, so a name never matches an argument longer than itself.
                if (other.compare(0, n, arg) == 0) {
                    expected = setting;
                    break;
                }
            }
            EXPECT_EQ(selected(arg), expected) << arg;
        }
    }
    // Starts at "-pc" because "-p" begins -presentation, which comes earlier in the table.
    for (const char* arg : {"-pc", "-pcl", "-pcl5", "-pcl5c"}) EXPECT_EQ(selected(arg), "-pcl5c") << arg;
    // -resolution, after -pcl5c, begins with a letter no other name does.
    const std::string resolution = "-resolution";
    // Starts at two characters, since "-" alone selects -gamma.
    for (std::size_t n = 2; n <= resolution.size(); ++n) {
        EXPECT_EQ(selected(resolution.substr(0, n)), "-resolution") << resolution.substr(0, n);
    }
    EXPECT_EQ(selected("-p"), "-presentation");
    // Abbreviation works one way: an argument may stop short of a name but not run past it.
    EXPECT_EQ(refusal("-pcl5cx"), "usage");
}

TEST(Options, FilesFollowTheOptions) {
    // The first argument that does not begin with "-" ends the options. Whatever follows is a file
    // name, even when it is spelled like an option.
    EXPECT_EQ(parse("-nopack a.ppm").files, std::vector<std::string>{"a.ppm"});
    EXPECT_EQ(parse("a.ppm -nopack").files, (std::vector<std::string>{"a.ppm", "-nopack"}));
    // Built by hand because words() would lose the empty argument. An empty name ends the options
    // as well, so -nopack after it is a file and the setting stays 0.
    const std::vector<std::string> empty_name = {"-dark", "", "-nopack"};
    const cli::CommandLine c = cli::parse_command_line(empty_name);
    EXPECT_EQ(c.files, (std::vector<std::string>{"", "-nopack"}));
    EXPECT_EQ(c.settings.nopack, 0);
}

TEST(Options, Refusals) {
    // A length is read as digits and then a unit, and the message quotes what remains after the
    // digits: 2.5in leaves .5in, and -5 has no leading digits, so all of it is the unit. Units
    // need their case and both letters. 536870912 times 4 is 2^31, one past the largest 32-bit
    // value, and 2982617in is one inch more than the longest length accepted above.
    const std::pair<const char*, const char*> cases[] = {
        {"-foo", "usage"},
        {"--", "usage"},
        {"-gammax 2", "usage"},
        {"-GAMMA 2", "usage"},
        {"-xsize", "usage"},
        {"-gamma", "usage"},
        {"-xsize 12x", "illegal unit of measure x"},
        {"-xsize 12PT", "illegal unit of measure PT"},
        {"-xsize -5", "illegal unit of measure -5"},
        {"-xsize 2.5in", "illegal unit of measure .5in"},
        {"-xsize 5p", "illegal unit of measure p"},
        {"-xsize 2982617in", "length out of range: 2982617in"},
        {"-xsize 536870912", "length out of range: 536870912"},
        {"-yshift 99999999999999999999999dp", "length out of range: 99999999999999999999999dp"},
        {"-xsize 8000000cm", "length out of range: 8000000cm"},
        {"-gamma inf", "value out of range for -gamma: inf"},
        {"-xscale nan", "value out of range for -xscale: nan"},
        {"-yscale 1e999", "value out of range for -yscale: 1e999"},
    };
    for (auto [line, expected] : cases) EXPECT_EQ(refusal(line), expected) << line;
}

TEST(Options, SettingsChecks) {
    // Gives the number of the rendering algorithm when the settings agree, or else the message of
    // the conflict, so one table covers both outcomes.
    auto check = [](const std::string& line) -> std::string {
        try {
            const cli::JobSettings s = parse(line).settings;
            cli::check_conflicts(s);
            return std::to_string(static_cast<int>(cli::render_algorithm_of(s)));
        } catch (const base::Failure& f) {
            return f.what();
        }
    };
    // The same flag twice is no conflict. When a line has two conflicts, the one between rendering
    // options is reported before the one between size and scale. A size or scale of 0 counts as
    // not given, which is why "-xsize 0 -xscale 2" passes.
    const std::pair<const char*, const char*> cases[] = {
        {"", "0"},
        {"-diffuse", "4"},
        {"-dither", "3"},
        {"-cluster", "7"},
        {"-diffuse -diffuse", "4"},
        {"-diffuse -dither", "only one of -diffuse, -dither and -cluster may be used"},
        {"-dither -cluster -x 1 -xscale 2", "only one of -diffuse, -dither and -cluster may be used"},
        {"-x 10 -xscale 1", "only one of -xsize and -xscale may be used"},
        {"-height 1in -yscale 0.5", "only one of -ysize and -yscale may be used"},
        {"-xsize 0 -xscale 2", "0"},
        {"-xsize 5 -xscale 0", "0"},
    };
    for (auto [line, expected] : cases) EXPECT_EQ(check(line), expected) << line;
}

TEST(Options, ScalesBecomeSizesTruncated) {
    // Pixels times scale times 720 / 180: 101 x 1.5 x 4 is 606 exactly, and 7 x 0.3 x 4 is 8.4,
    // cut to 8. The negative case shows that the cut is towards zero, as rounding down would give
    // -9. The last product is about 8 x 10^10, past a 32-bit size, and must throw.
    EXPECT_EQ(pcl::scaled_size(1.5, 101, 180, "-xscale"), 606);
    EXPECT_EQ(pcl::scaled_size(0.3, 7, 180, "-yscale"), 8);
    EXPECT_EQ(pcl::scaled_size(-0.3, 7, 180, "-yscale"), -8);
    EXPECT_THROW(pcl::scaled_size(1e7, 2048, 180, "-xscale"), base::Failure);
}

}  // namespace

// The printer models' table against everything else that names a model's
// choices: the CUPS driver's PPDs (compiled from pclraster.drv.in) and
// pcldecode's words, which keep their own copies so that each stays an
// independent check.
#include <gtest/gtest.h>
#include <regex.h>

#include <cctype>
#include <fstream>
#include <string>
#include <vector>

#include "decode/words.hpp"
#include "pcl/printer_models.hpp"

namespace {

// The labels compared below start with a capital where pcldecode's words are lower case, so both
// tests of labels fold them first. The inner cast matters because std::tolower has undefined
// behaviour for a negative char other than EOF.
std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

TEST(PrinterModels, PcldecodeNamesEveryChoice) {
    for (const pcl::PrinterProfile* printer : pcl::kPrinterModels) {
        for (const pcl::Paper& paper : printer->papers) {
            if (paper.code == 0) continue;  // a custom sheet
            EXPECT_STREQ(decode::paper_name(paper.code), paper.name) << printer->model_name;
            const std::optional<decode::SheetGeometry> sheet = decode::paper_geometry(paper.code);
            // Leaves the test when the code is unknown, since the lines below dereference the
            // optional.
            ASSERT_TRUE(sheet.has_value()) << paper.name;
            EXPECT_EQ(sheet->width_pt, static_cast<int>(paper.width_pt)) << paper.name;
            EXPECT_EQ(sheet->length_pt, static_cast<int>(paper.length_pt)) << paper.name;
            EXPECT_EQ(sheet->logical_left_dots, paper.logical_left_dots) << paper.name;
        }
        // The decoder's words begin a choice's label: "glossy" of "Glossy film".
        for (const pcl::MediaChoice& tray : printer->trays) {
            // rfind with position 0 looks only at the start of the label: it gives 0 for a prefix
            // and npos otherwise.
            EXPECT_EQ(lower(tray.label).rfind(decode::tray_name(tray.code), 0), 0u) << tray.label;
        }
        for (const pcl::MediaChoice& type : printer->media_types) {
            EXPECT_EQ(lower(type.label).rfind(decode::media_name(type.code), 0), 0u) << type.label;
        }
    }
}

#ifdef PCLRASTER_PPD_DIR
// The lines of a PPD that match `pattern` (a POSIX extended regular
// expression), each as its submatches joined by spaces.
std::vector<std::string> matches(const std::string& ppd, const std::string& pattern) {
    // A file that does not open yields no lines and so an empty result, which is why the test
    // below asserts that the PPD exists first.
    std::ifstream in(std::string(PCLRASTER_PPD_DIR) + "/" + ppd);
    std::vector<std::string> found;
    regex_t re;
    // A gtest ASSERT cannot be used in a function that returns a value, so the failure is recorded
    // and an empty list returned. Nothing was compiled, so there is nothing to free.
    if (regcomp(&re, pattern.c_str(), REG_EXTENDED) != 0) {
        ADD_FAILURE() << "bad pattern " << pattern;
        return found;
    }
    for (std::string line; std::getline(in, line);) {
        // m[0] is the whole match, which leaves room for seven submatches.
        regmatch_t m[8];
        if (regexec(&re, line.c_str(), 8, m, 0) != 0) continue;
        std::string joined;
        // A group that took no part has rm_so of -1 and ends the loop. A Letter line of the
        // PageSize pattern joins as "Letter 612 792".
        for (std::size_t i = 1; i < 8 && m[i].rm_so >= 0; ++i) {
            if (i > 1) joined += ' ';
            joined +=
                line.substr(static_cast<std::size_t>(m[i].rm_so), static_cast<std::size_t>(m[i].rm_eo - m[i].rm_so));
        }
        found.push_back(joined);
    }
    regfree(&re);
    return found;
}

// Builds the table's choices in the form matches() returns and compares whole vectors, so a choice
// that is missing, extra, repeated or out of order in a PPD fails.
TEST(PrinterModels, EveryPpdOffersWhatTheTableSays) {
    for (const pcl::PrinterProfile* p : pcl::kPrinterModels) {
        const std::string ppd = p->ppd_file;
        std::ifstream exists(std::string(PCLRASTER_PPD_DIR) + "/" + ppd);
        ASSERT_TRUE(exists.good()) << ppd;
        // Comparing with a vector of one also demands that the line occurs exactly once.
        EXPECT_EQ(matches(ppd, R"re(^\*ModelName: "(.*)")re"), std::vector<std::string>{p->model_name}) << ppd;
        EXPECT_EQ(matches(ppd, R"re(^\*1284DeviceID: "(.*)")re"), std::vector<std::string>{p->device_id}) << ppd;

        std::vector<std::string> papers, trays, types, resolutions;
        for (const pcl::Paper& paper : p->papers) {
            papers.push_back(std::string(paper.ppd_name) + " " + std::to_string(paper.width_pt) + " " +
                             std::to_string(paper.length_pt));
        }
        for (const pcl::MediaChoice& c : p->trays) {
            trays.push_back(std::string(c.ppd_name) + " " + c.label + " " + std::to_string(c.code));
        }
        for (const pcl::MediaChoice& c : p->media_types) {
            // ppd_name stands twice because the pattern captures both the option's keyword and the
            // string its PostScript code sets.
            types.push_back(std::string(c.ppd_name) + " " + c.label + " " + c.ppd_name + " " + std::to_string(c.code));
        }
        for (int dpi : p->offered_resolutions) {
            // 300 dpi becomes "300 300 300": the two halves of the keyword, then the first
            // HWResolution number. The second number is matched but not captured.
            resolutions.push_back(std::to_string(dpi) + " " + std::to_string(dpi) + " " + std::to_string(dpi));
        }
        EXPECT_EQ(matches(ppd, R"re(^\*PageSize ([^/]+)/.*PageSize\[([0-9]+) ([0-9]+)\])re"), papers) << ppd;
        // The table's first paper is the default, so reordering papers changes what the PPD must
        // say.
        EXPECT_EQ(matches(ppd, R"re(^\*DefaultPageSize: (.*))re"), std::vector<std::string>{p->papers[0].ppd_name})
            << ppd;
        EXPECT_EQ(matches(ppd, R"re(^\*InputSlot ([^/]+)/([^:]+):.*MediaPosition ([0-9]+))re"), trays) << ppd;
        EXPECT_EQ(matches(ppd, R"re(^\*MediaType ([^/]+)/([^:]+):.*MediaType\(([^)]*)\)/cupsMediaType ([0-9]+))re"),
                  types)
            << ppd;
        EXPECT_EQ(matches(ppd, R"re(^\*Resolution ([0-9]+)x([0-9]+)dpi/.*HWResolution\[([0-9]+) [0-9]+\])re"),
                  resolutions)
            << ppd;
        EXPECT_EQ(matches(ppd, R"re(^\*DefaultResolution: ([0-9]+)x[0-9]+dpi)re"),
                  std::vector<std::string>{std::to_string(p->default_resolution)})
            << ppd;
        // Counts matching lines: one for a model with duplex, none otherwise.
        EXPECT_EQ(matches(ppd, R"re(^\*Duplex (DuplexNoTumble)/)re").size(), p->duplex ? 1u : 0u) << ppd;
        const std::vector<std::string> custom =
            matches(ppd, R"re(^\*ParamCustomPageSize (Width|Height): [0-9] points ([0-9]+) ([0-9]+))re");
        // A maximum width of 0 marks a model without custom sheets, whose PPD must then have no
        // such parameters.
        if (p->custom_max_pt[0] == 0) {
            EXPECT_TRUE(custom.empty()) << ppd;
        } else {
            // Index 0 is the width and 1 the height, and the PPD must give them in that order.
            EXPECT_EQ(custom,
                      (std::vector<std::string>{
                          "Width " + std::to_string(p->custom_min_pt[0]) + " " + std::to_string(p->custom_max_pt[0]),
                          "Height " + std::to_string(p->custom_min_pt[1]) + " " + std::to_string(p->custom_max_pt[1])}))
                << ppd;
        }
    }
}
#endif

}  // namespace

// A raster page's header read as both raster fronts read it: which printer,
// which sheet and box, and what its fields mean on a page of our PPDs and
// on a PWG page; then what each front's choices make of the request.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "pcl/printer_models.hpp"
#include "base/failure.hpp"
#include "raster/page_header.hpp"
#include "raster/raster_pages.hpp"

namespace {

// A Letter page at 300 dpi as our PPDs make it (cupsInteger fields and all
// set by the test), or as libcups makes a PWG page.
cups_page_header2_t ppd_page() {
    // Zeroed, so that a field a test leaves alone reads as 0, which is what the cases below expect
    // to mean the defaults and an empty box.
    cups_page_header2_t h{};
    h.HWResolution[0] = h.HWResolution[1] = 300;
    h.PageSize[0] = 612;
    h.PageSize[1] = 792;
    // The pixels of the whole sheet: 612 / 72 * 300 = 2550 across and 792 / 72 * 300 = 3300 down.
    h.cupsWidth = 2550;
    h.cupsHeight = 3300;
    return h;
}

cups_page_header2_t pwg_page(const char* sides = "one-sided") {
    cups_page_header2_t h{};
    // EXPECT, since a function that returns a value cannot use ASSERT; a failure is reported and
    // the header still returned.
    EXPECT_TRUE(cupsRasterInitPWGHeader(&h, pwgMediaForPWG("na_letter_8.5x11in"), "srgb_8", 300, 300, sides, nullptr));
    // As a client's stream holds it: libcups's PWG writer marks it and
    // leaves the box empty.
    std::strncpy(h.MediaClass, "PwgRaster", sizeof h.MediaClass);
    std::memset(h.ImagingBoundingBox, 0, sizeof h.ImagingBoundingBox);
    return h;
}

// Puts a whole sheet into one string, so that a single comparison covers every field and a failure
// shows them all. The box is in the header's order: left, bottom, right, top.
std::string sheet_text(const std::optional<pcl::Sheet>& s) {
    if (!s) return "none";
    return std::to_string(s->width_pt) + "x" + std::to_string(s->length_pt) + " box " + std::to_string(s->left_pt) +
           "," + std::to_string(s->bottom_pt) + "," + std::to_string(s->right_pt) + "," + std::to_string(s->top_pt);
}

TEST(RasterPageHeader, TheSheetAPageCovers) {
    cups_page_header2_t boxed = ppd_page();
    // A margin of 18 points on each side of Letter: 612 - 18 = 594 and 792 - 18 = 774.
    const unsigned box[4] = {18, 18, 594, 774};
    std::memcpy(boxed.ImagingBoundingBox, box, sizeof box);
    cups_page_header2_t pwg_boxed = pwg_page();
    std::memcpy(pwg_boxed.ImagingBoundingBox, box, sizeof box);
    cups_page_header2_t upside_down = ppd_page();
    // The same corners exchanged, so that left (594) lies beyond right (18) and bottom beyond top;
    // such a box must count as none.
    const unsigned turned[4] = {594, 774, 18, 18};
    std::memcpy(upside_down.ImagingBoundingBox, turned, sizeof turned);
    struct Case {
        const char* name;
        cups_page_header2_t header;
        const char* sheet;
    };
    // The same missing box has two meanings: on a PPD page it gives no sheet at all, on a PWG page
    // the full sheet. A box with area is taken as it stands on both.
    const std::vector<Case> cases = {
        {"our PPD's page, its box", boxed, "612x792 box 18,18,594,774"},
        {"our PPD's page, no box: at the printer's cursor", ppd_page(), "none"},
        {"our PPD's page, a box of no area", upside_down, "none"},
        {"a PWG page, no box: its whole sheet", pwg_page(), "612x792 box 0,0,612,792"},
        {"a PWG page with a box", pwg_boxed, "612x792 box 18,18,594,774"},
    };
    for (const Case& c : cases) EXPECT_EQ(sheet_text(raster::sheet_of(c.header)), c.sheet) << c.name;
}

TEST(RasterPageHeader, WhatTheFieldsMean) {
    // Takes the header by value and returns the changed copy, so that each case can be written in
    // place within the table.
    const auto with = [](cups_page_header2_t h, auto change) {
        change(h);
        return h;
    };
    using pcl::PrintQuality;
    using pcl::RenderAlgorithm;
    using pcl::Sides;
    // One header and everything that printer_in_header and choices_in_header must read from it.
    struct Case {
        const char* name;
        cups_page_header2_t header;
        const pcl::PrinterProfile* printer;
        PrintQuality quality;
        RenderAlgorithm render;
        bool dark;
        const char* tray;  // PPD name; "" none
        const char* media_type;
        Sides sides;
    };
    const std::vector<Case> cases = {
        {"our PPD's page, its defaults", ppd_page(), &pcl::kPcl5c, PrintQuality::normal,
         RenderAlgorithm::printer_default, false, "", "", Sides::one_sided},
        {"our PPD's page, every option",
         with(ppd_page(),
              [](cups_page_header2_t& h) {
                  // On a PPD page this field is the quality: the cases take 2 as draft, 1 as high
                  // and an untouched 0 as normal.
                  h.cupsInteger[1] = 2;
                  // The rendering: 4 is error diffusion here, and 0 in the other cases leaves it
                  // to the printer.
                  h.cupsInteger[2] = 4;
                  h.cupsInteger[3] = 1;
                  // PPD and PWG pages number trays differently: 4 is the bottom tray here, while
                  // the PWG case below needs 13 for the same one.
                  h.MediaPosition = 4;
                  std::strcpy(h.MediaType, "PhotographicGlossy");
                  h.Duplex = CUPS_TRUE;
                  // Tumble together with Duplex turns on the short edge; without Duplex the sides
                  // stay single.
                  h.Tumble = CUPS_TRUE;
              }),
         &pcl::kPcl5c, PrintQuality::draft, RenderAlgorithm::error_diffusion, true, "Bottom", "PhotographicGlossy",
         Sides::two_sided_short_edge},
        {"a page of our PPD before it took IPP's names",
         with(ppd_page(), [](cups_page_header2_t& h) { std::strcpy(h.MediaType, "Coated"); }), &pcl::kPcl5c,
         PrintQuality::normal, RenderAlgorithm::printer_default, false, "", "StationeryCoated", Sides::one_sided},
        {"our PPD's page, high quality", with(ppd_page(), [](cups_page_header2_t& h) { h.cupsInteger[1] = 1; }),
         &pcl::kPcl5c, PrintQuality::high, RenderAlgorithm::printer_default, false, "", "", Sides::one_sided},
        {"our PaintJet XL PPD's page", with(ppd_page(), [](cups_page_header2_t& h) { h.cupsInteger[0] = 1; }),
         &pcl::kPaintJetXl, PrintQuality::normal, RenderAlgorithm::printer_default, false, "", "", Sides::one_sided},
        // libcups's own PWG page sets CrossFeedTransform (cupsInteger[1]) to 1
        // and a default print quality: neither is our PPD's high quality.
        {"a PWG page as libcups makes it", pwg_page(), &pcl::kPcl5c, PrintQuality::normal,
         RenderAlgorithm::printer_default, false, "", "", Sides::one_sided},
        {"a PWG page of draft quality, its tray, type and sides",
         with(pwg_page("two-sided-long-edge"),
              [](cups_page_header2_t& h) {
                  // A PWG page has its quality in a field of its own, so the PPD's quality field
                  // must not be consulted for it.
                  h.cupsInteger[CUPS_RASTER_PWG_PrintQuality] = IPP_QUALITY_DRAFT;
                  // This is cupsInteger[0], where a PPD page has its printer's number. A count of
                  // 3 must still give the default profile.
                  h.cupsInteger[CUPS_RASTER_PWG_TotalPageCount] = 3;  // no printer's number
                  h.MediaPosition = 13;                               // bottom
                  // PWG's spelling must lead to the same table entry as the PPD's
                  // "PhotographicGlossy".
                  std::strcpy(h.MediaType, "photographic-glossy");
              }),
         &pcl::kPcl5c, PrintQuality::draft, RenderAlgorithm::printer_default, false, "Bottom", "PhotographicGlossy",
         Sides::two_sided_long_edge},
        {"a PWG page of high quality from tray-2 (not ours), media auto",
         with(pwg_page(),
              [](cups_page_header2_t& h) {
                  h.cupsInteger[CUPS_RASTER_PWG_PrintQuality] = IPP_QUALITY_HIGH;
                  // A tray the printer lacks must come out as no tray, not as a failure or a
                  // neighbouring one.
                  h.MediaPosition = 21;
              }),
         &pcl::kPcl5c, PrintQuality::high, RenderAlgorithm::printer_default, false, "", "", Sides::one_sided},
        {"a PWG page, media-source main", with(pwg_page(), [](cups_page_header2_t& h) { h.MediaPosition = 1; }),
         &pcl::kPcl5c, PrintQuality::normal, RenderAlgorithm::printer_default, false, "Main", "", Sides::one_sided},
    };
    for (const Case& c : cases) {
        // The printer is found first because the choices are looked up among its own trays and
        // media types. Addresses are compared, so the result must be the table's own profile and
        // not a copy.
        const pcl::PrinterProfile& printer = raster::printer_in_header(c.header);
        EXPECT_EQ(&printer, c.printer) << c.name;
        const raster::PageChoices choices = raster::choices_in_header(c.header, printer, false);
        EXPECT_EQ(choices.quality, c.quality) << c.name;
        EXPECT_EQ(choices.render, c.render) << c.name;
        EXPECT_EQ(choices.dark, c.dark) << c.name;
        // A null tray is compared as an empty name. The std::string on the right makes this a
        // comparison of text rather than of pointers.
        EXPECT_EQ(choices.tray ? choices.tray->ppd_name : "", std::string(c.tray)) << c.name;
        EXPECT_EQ(choices.media_type ? choices.media_type->ppd_name : "", std::string(c.media_type)) << c.name;
        EXPECT_EQ(choices.sides, c.sides) << c.name;
    }
}

// A front's choices reach the request whole; the header gives only the
// page's resolution and sheet.
TEST(RasterPageHeader, AFrontsChoicesMakeTheRequest) {
    // Set by hand instead of read from a header, and mostly to values that differ from the
    // header's, so that a choice taken from the wrong side shows.
    raster::PageChoices c;
    c.printer = &pcl::kPcl5c;
    c.quality = pcl::PrintQuality::high;
    c.render = pcl::RenderAlgorithm::cluster_dither;
    c.dark = true;
    // Looked up by keyword, "manual" finds the entry whose PPD name is "Manual", which is checked
    // through the request below.
    c.tray = pcl::choice_for_keyword(pcl::kPcl5c.trays, "manual");
    c.media_type = pcl::choice_for_keyword(pcl::kPcl5c.media_types, "transparency");
    c.sides = pcl::Sides::two_sided_long_edge;
    c.resolution_asked = true;
    cups_page_header2_t h = pwg_page();
    // Unlike the horizontal 300, so that a request which copied one resolution into both fields
    // would fail.
    h.HWResolution[1] = 600;
    h.cupsInteger[CUPS_RASTER_PWG_PrintQuality] = IPP_QUALITY_DRAFT;  // the front's own choice holds
    const pcl::PageRequest r = raster::request_of(h, 4, c);
    EXPECT_EQ(r.printer, &pcl::kPcl5c);
    EXPECT_EQ(r.source, pcl::PageSource::document);
    EXPECT_EQ(r.page, 4);
    EXPECT_EQ(r.resolution, 300u);
    EXPECT_EQ(r.vertical_resolution, 600u);
    EXPECT_TRUE(r.resolution_asked);
    // The header has no box, so the request carries the full sheet, as sheet_of gives for a PWG
    // page.
    EXPECT_EQ(sheet_text(r.sheet), "612x792 box 0,0,612,792");
    EXPECT_EQ(r.quality, pcl::PrintQuality::high);
    EXPECT_EQ(r.render, pcl::RenderAlgorithm::cluster_dither);
    EXPECT_TRUE(r.dark);
    // Dereferences the pointer, so the lookup above must have found an entry.
    EXPECT_STREQ(r.tray->ppd_name, "Manual");
    EXPECT_STREQ(r.media_type->ppd_name, "Transparency");
    EXPECT_EQ(r.sides, pcl::Sides::two_sided_long_edge);
}

// A page of a form the page path does not take is refused before a line is
// read, saying which: libcups takes a grey page a pixel wide of 4 bits a
// colour (its line a byte), and only this check stops it.
TEST(RasterPages, APageOfAFormThePathDoesNotTakeIsRefused) {
    // The line length is given apart from the width and the bits, so that a case can make them
    // disagree.
    const auto header = [](cups_cspace_t space, unsigned bits, unsigned pixel_bits, unsigned width, unsigned line) {
        cups_page_header2_t h{};
        h.cupsColorSpace = space;
        h.cupsColorOrder = CUPS_ORDER_CHUNKED;
        h.cupsBitsPerColor = bits;
        h.cupsBitsPerPixel = pixel_bits;
        h.cupsWidth = width;
        h.cupsHeight = 1;
        h.cupsBytesPerLine = line;
        return h;
    };
    // The bad cases differ in what is wrong. Two 16-bit RGB pixels do fill 12 bytes, so only their
    // depth is refused. Three 8-bit RGB pixels need 9 bytes, so 6 are too few; three grey ones
    // need 3, so 9 are refused as well: the length must fit exactly.
    const struct {
        const char* name;
        cups_page_header2_t header;
        std::string refusal;  // empty: taken
    } cases[] = {
        {"8-bit grey", header(CUPS_CSPACE_SW, 8, 8, 3, 3), ""},
        {"8-bit RGB", header(CUPS_CSPACE_SRGB, 8, 24, 3, 9), ""},
        {"grey a pixel wide of 4 bits a colour", header(CUPS_CSPACE_SW, 4, 4, 1, 1),
         "page 1 of 4 bits a colour; the driver takes 8"},
        {"16-bit RGB", header(CUPS_CSPACE_SRGB, 16, 48, 2, 12), "page 1 of 16 bits a colour; the driver takes 8"},
        {"RGB lines a pixel short", header(CUPS_CSPACE_SRGB, 8, 24, 3, 6),
         "page 1: lines of 6 bytes do not hold 3 pixels"},
        {"grey lines of RGB", header(CUPS_CSPACE_SW, 8, 24, 3, 9), "page 1: lines of 9 bytes do not hold 3 pixels"},
    };
    for (const auto& c : cases) {
        // Stays empty when nothing is thrown, which is how a page that is taken matches its case.
        std::string refusal;
        try {
            // The 1 is the page number that the refusals name.
            raster::check_format(c.header, 1);
        } catch (const base::Failure& e) {
            // Only base::Failure counts as a refusal; an exception of another type escapes the
            // loop and fails the test.
            refusal = e.what();
        }
        EXPECT_EQ(refusal, c.refusal) << c.name;
    }
}

}  // namespace

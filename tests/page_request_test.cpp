// Page requests, as every front makes them, against what the page then
// sends and what it may hold: one table for the command line's and the
// drivers' requests alike, and one for the pages refused.
#include "pcl/page_request.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/failure.hpp"
#include "pcl/printer_models.hpp"

namespace {

using pcl::PageRequest;
using pcl::PageSettings;

// The plainest request: a printer and otherwise the defaults, which make it an image rather than a
// driver's page. The request keeps a pointer, so the profile must outlive it; the tests pass the
// named profiles.
PageRequest image_for(const pcl::PrinterProfile& printer) {
    PageRequest r;
    r.printer = &printer;
    return r;
}

// A driver's page at `dpi`, on a sheet with the box it covers.
PageRequest document_for(const pcl::PrinterProfile& printer, unsigned dpi, pcl::Sheet sheet = {}) {
    // Starts from the image request and turns it into a document page. The page number is what the
    // refusals quote as "page 1", and both resolutions are set alike, so a test of unequal ones
    // changes the vertical one afterwards. Without a sheet the page has no box to be placed by.
    PageRequest r = image_for(printer);
    r.source = pcl::PageSource::document;
    r.page = 1;
    r.resolution = r.vertical_resolution = dpi;
    r.sheet = sheet;
    return r;
}

// All in points: the sheet's width and length, then the left, bottom, right and top edges of the
// printed box, measured from the lower left corner. This box leaves 18 points, a quarter inch, on
// each side.
constexpr pcl::Sheet kLetterWithMargins{612, 792, 18, 18, 594, 774};

// What a page sends, said the way its commands would: the fields that the
// requests below change.
std::string said(const PageSettings& s) {
    std::string out = "quality " + std::to_string(s.print_quality) + ", render " + std::to_string(s.render_algorithm) +
                      ", dark " + std::to_string(s.dark) + ", ";
    if (s.xsize != 0 || s.ysize != 0) {
        out += "size " + std::to_string(s.xsize) + " x " + std::to_string(s.ysize);
    } else {
        out += std::to_string(s.resolution) + " dpi";
    }
    if (s.gamma != 0) out += ", gamma " + std::to_string(s.gamma).substr(0, 3);
    if (s.xshift != 0 || s.yshift != 0) out += ", shift " + std::to_string(s.xshift) + " " + std::to_string(s.yshift);
    if (s.reduction > 1) out += ", 1/" + std::to_string(s.reduction);
    if (s.printer_resolution != 0) out += ", PJL " + std::to_string(s.printer_resolution) + " dpi";
    if (s.economy_mode) out += *s.economy_mode ? ", economy" : ", no economy";
    if (!s.compression_methods.has(pcl::Compression::packbits)) out += ", uncompressed";
    if (s.compression_methods.has(pcl::Compression::delta_row)) out += ", delta rows";
    if (s.skip_blank_rows) out += ", Y offsets";
    if (s.full_palette) out += ", full palette";
    if (s.placement) {
        const pcl::PaperSize& sheet = s.placement->paper;
        if (sheet.paper_code == pcl::kCustomPaper) {
            out += ", custom " + std::to_string(sheet.width_dp) + " x " + std::to_string(sheet.length_dp);
        }
        out += ", paper " + std::to_string(sheet.paper_code) + " at " + std::to_string(s.placement->x) + "," +
               std::to_string(s.placement->y) + ", tray " + std::to_string(s.handling.tray) + ", media " +
               std::to_string(s.handling.media_type) + ", duplex " + std::to_string(s.handling.duplex);
    }
    return out;
}

TEST(PageRequest, WhatEachRequestSends) {
    struct Case {
        const char* name;
        PageRequest request;
        std::function<void(PageRequest&)> change;
        std::string settings;  // for a 100 x 50 image
    };
    const pcl::PrinterProfile& pcl5c = pcl::kPcl5c;
    const pcl::PrinterProfile& paintjet = pcl::kPaintJetXl;
    const auto none = [](PageRequest&) {};
    const Case cases[] = {
        // pclraster's images.
        {"PaintJet XL image", image_for(paintjet), none, "quality 0, render 0, dark 0, 180 dpi"},
        {"-presentation -dark -diffuse", image_for(paintjet),
         [](PageRequest& r) {
             r.quality = pcl::PrintQuality::high;
             r.dark = true;
             r.render = pcl::RenderAlgorithm::error_diffusion;
         },
         "quality 1, render 4, dark 1, 180 dpi"},
        {"-nopack -gamma 2.2 -xshift -yshift", image_for(paintjet),
         [](PageRequest& r) {
             r.uncompressed = true;
             r.gamma = 2.2;
             r.xshift = 400;
             r.yshift = 720;
         },
         "quality 0, render 0, dark 0, 180 dpi, gamma 2.2, shift 400 720, uncompressed"},
        {"-xscale 1.5 -ysize 1in", image_for(paintjet),
         [](PageRequest& r) {
             r.xscale = 1.5;
             r.ysize = 720;
         },
         "quality 0, render 0, dark 0, size 600 x 720"},
        {"-pcl5c: 180 dpi as a destination size", image_for(pcl5c), none,
         "quality 0, render 0, dark 0, size 400 x 200, delta rows, Y offsets, full palette"},
        {"-pcl5c -resolution 300: the resolution itself", image_for(pcl5c), [](PageRequest& r) { r.resolution = 300; },
         "quality 0, render 0, dark 0, 300 dpi, delta rows, Y offsets, full palette"},
        {"-pcl5c -resolution 1200 -yscale 2", image_for(pcl5c),
         [](PageRequest& r) {
             r.resolution = 1200;
             r.yscale = 2;
         },
         "quality 0, render 0, dark 0, size 0 x 60, delta rows, Y offsets, full palette"},
        {"-pcl5c -nopack", image_for(pcl5c), [](PageRequest& r) { r.uncompressed = true; },
         "quality 0, render 0, dark 0, size 400 x 200, uncompressed, full palette"},
        // The drivers' pages.
        {"PCL 5c page at 600 dpi on Letter", document_for(pcl5c, 600, kLetterWithMargins), none,
         "quality 0, render 0, dark 0, 600 dpi, PJL 600 dpi, no economy, delta rows, Y offsets, full palette, paper 2 "
         "at 0,75, tray -1, media -1, duplex 0"},
        {"at 180 dpi, from a queue of the first PPD", document_for(pcl5c, 180, kLetterWithMargins), none,
         "quality 0, render 0, dark 0, size 400 x 200, no economy, delta rows, Y offsets, full palette, paper 2 at "
         "0,75, tray -1, media -1, duplex 0"},
        {"draft, cluster dither, tray, media, two-sided", document_for(pcl5c, 300, {595, 842, 72, 144, 144, 806}),
         [](PageRequest& r) {
             r.quality = pcl::PrintQuality::draft;
             r.render = pcl::RenderAlgorithm::cluster_dither;
             r.tray = pcl::choice_with_code(pcl::kPcl5c.trays, 4);
             r.media_type = pcl::choice_named(pcl::kPcl5c.media_types, "PhotographicGlossy");
             r.sides = pcl::Sides::two_sided_short_edge;
         },
         "quality -1, render 7, dark 0, 150 dpi, 1/2, PJL 150 dpi, economy, delta rows, Y offsets, full palette, "
         "paper 26 at 229,150, tray 4, media 3, duplex 2"},
        {"a custom sheet is sent with its size", document_for(pcl5c, 150, {400, 600, 18, 18, 382, 582}), none,
         "quality 0, render 0, dark 0, 150 dpi, PJL 150 dpi, no economy, delta rows, Y offsets, full palette, custom "
         "4000 x 6000, paper 101 at 0,75, tray -1, media -1, duplex 0"},
        {"5 x 7 in has no code: a custom sheet", document_for(pcl5c, 300, {360, 504, 18, 18, 342, 486}), none,
         "quality 0, render 0, dark 0, 300 dpi, PJL 300 dpi, no economy, delta rows, Y offsets, full palette, custom "
         "3600 x 5040, paper 101 at 0,75, tray -1, media -1, duplex 0"},
        {"JIS B4 has a code", document_for(pcl5c, 300, {729, 1032, 18, 18, 711, 1014}), none,
         "quality 0, render 0, dark 0, 300 dpi, PJL 300 dpi, no economy, delta rows, Y offsets, full palette, paper 46 "
         "at 4,75, tray -1, media -1, duplex 0"},
        {"a box past the sheet's top is no box", document_for(pcl5c, 600, {612, 792, 18, 18, 594, 800}), none,
         "quality 0, render 0, dark 0, 600 dpi, PJL 600 dpi, no economy, delta rows, Y offsets, full palette"},
        {"an empty box is no box", document_for(pcl5c, 600, {612, 792, 18, 18, 18, 774}), none,
         "quality 0, render 0, dark 0, 600 dpi, PJL 600 dpi, no economy, delta rows, Y offsets, full palette"},
        {"PaintJet XL page: draft is normal, never placed", document_for(paintjet, 180, kLetterWithMargins),
         [](PageRequest& r) {
             r.quality = pcl::PrintQuality::draft;
             r.dark = true;
         },
         "quality 0, render 0, dark 1, 180 dpi"},
    };
    for (const Case& c : cases) {
        PageRequest request = c.request;
        c.change(request);
        EXPECT_EQ(said(pcl::page_settings(request, 100, 50)), c.settings) << c.name;
    }
}

// A PCL 5c printer's pages from a driver go at half their resolution in
// draft, unless the job named the resolution, and at normal quality when
// they are photographs; never below 150 dpi, never at high quality, never
// the PaintJet XL's. The job tells the printer the resolution its pages go
// at, and draft its toner saving.
TEST(PageRequest, WhichPagesGoAtHalfTheirResolution) {
    struct Case {
        const char* name;
        const pcl::PrinterProfile* printer;
        pcl::PrintQuality quality;
        unsigned dpi;
        bool asked;
        // Handed to page_settings beside the request, not in it: it is a finding about the page's
        // pixels, not something the job asked for.
        bool photographic;
        int sent_at;  // the page's resolution as sent
        int pjl;      // the resolution told in PJL, 0 for none
        int economy;  // -1: not said, 0 off, 1 on
    };
    using Q = pcl::PrintQuality;
    // Draft and photograph each halve once, but just the draft halving reaches PJL: a draft
    // photograph at 600 goes at 150 while the printer is told 300, and a normal one goes at 300
    // while it is told 600. A halving that would fall below 150 is left out, so 300 stops at 150
    // after the first. At 180 there is none, and no PJL resolution either.
    const Case cases[] = {
        {"draft at 600", &pcl::kPcl5c, Q::draft, 600, false, false, 300, 300, 1},
        {"draft photograph at 600", &pcl::kPcl5c, Q::draft, 600, false, true, 150, 300, 1},
        {"draft photograph at 300: no lower than 150", &pcl::kPcl5c, Q::draft, 300, false, true, 150, 150, 1},
        {"draft at 300", &pcl::kPcl5c, Q::draft, 300, false, false, 150, 150, 1},
        {"draft at 150: no lower", &pcl::kPcl5c, Q::draft, 150, false, false, 150, 150, 1},
        {"draft at a resolution asked for", &pcl::kPcl5c, Q::draft, 600, true, false, 600, 600, 1},
        {"normal text", &pcl::kPcl5c, Q::normal, 600, false, false, 600, 600, 0},
        {"normal photograph", &pcl::kPcl5c, Q::normal, 600, false, true, 300, 600, 0},
        {"normal photograph at a resolution asked for", &pcl::kPcl5c, Q::normal, 600, true, true, 600, 600, 0},
        {"high photograph", &pcl::kPcl5c, Q::high, 600, false, true, 600, 600, 0},
        {"draft at 180 (a destination size)", &pcl::kPcl5c, Q::draft, 180, false, true, 180, 0, 1},
        {"PaintJet XL draft", &pcl::kPaintJetXl, Q::draft, 180, false, true, 180, 0, -1},
    };
    for (const Case& c : cases) {
        PageRequest r = document_for(*c.printer, c.dpi, kLetterWithMargins);
        r.quality = c.quality;
        r.resolution_asked = c.asked;
        const PageSettings s = pcl::page_settings(r, 1000, 800, c.photographic);
        EXPECT_EQ(s.resolution, c.sent_at) << c.name;
        // The reduction must be the exact ratio of the two resolutions, 600 / 150 = 4, and 1 where
        // nothing was lowered. If they disagreed, the page would print at the wrong size.
        EXPECT_EQ(s.reduction, static_cast<int>(c.dpi) / c.sent_at) << c.name;
        EXPECT_EQ(s.printer_resolution, c.pjl) << c.name;
        // Folds the optional into the table's single number: -1 when it is unset, otherwise 0 or
        // 1.
        EXPECT_EQ(s.economy_mode ? static_cast<int>(*s.economy_mode) : -1, c.economy) << c.name;
    }
    // Only a page of more colours than a palette holds is measured, where
    // being a photograph would lower its resolution.
    EXPECT_TRUE(pcl::measures_photographs(document_for(pcl::kPcl5c, 600), 257));
    // 256 colours still fit a palette and 257 do not. The two lines after it have colours enough
    // but fail on other grounds: at 150 dpi there is no lower resolution to go to, and an image is
    // not a driver's page.
    EXPECT_FALSE(pcl::measures_photographs(document_for(pcl::kPcl5c, 600), 256));
    EXPECT_FALSE(pcl::measures_photographs(document_for(pcl::kPcl5c, 150), 5000));
    EXPECT_FALSE(pcl::measures_photographs(image_for(pcl::kPcl5c), 5000));
}

// Columns of a driver's raster left of the printer's logical page (a
// quarter inch in on Letter) cannot print: they are dropped, the cursor
// moved to the first column kept. A raster wholly left of it keeps its
// last column, at the logical page's edge. A page sent at half its
// resolution counts its halved columns, the last one of an odd width too.
TEST(PageRequest, ColumnsLeftOfTheLogicalPageAreDropped) {
    struct Case {
        const char* name;
        unsigned left_pt;  // the raster's corner, from the sheet's left edge
        std::int32_t cols;
        bool photographic;  // sent at half of 600 dpi
        std::int32_t skipped;
        std::int32_t x;  // the cursor, 1/300 inch from the logical page's edge
    };
    const Case cases[] = {
        {"inside the logical page", 18, 100, false, 0, 0},
        {"a quarter of its columns off", 12, 100, false, 50, 0},
        {"ending one column past the edge", 6, 101, false, 100, 0},
        {"ending at the edge: its last column kept", 6, 100, false, 99, 0},
        {"wholly left of it", 0, 100, false, 99, 0},
        {"halved, odd width: its last column counted", 6, 101, true, 50, 0},
        {"halved, odd width, ending at the edge", 6, 99, true, 49, 0},
    };
    for (const Case& c : cases) {
        const PageSettings s = pcl::page_settings(document_for(pcl::kPcl5c, 600, {612, 792, c.left_pt, 18, 594, 774}),
                                                  c.cols, 50, c.photographic);
        ASSERT_TRUE(s.placement) << c.name;
        EXPECT_EQ(s.skip_columns, c.skipped) << c.name;
        EXPECT_EQ(s.placement->x, c.x) << c.name;
    }
}

TEST(PageRequest, WhatAPageMayHold) {
    // The PaintJet XL's images are refused past 1024 colours; its pages
    // from a driver, and every PCL 5c page, are held as samples past them.
    EXPECT_FALSE(pcl::page_limits(image_for(pcl::kPaintJetXl)).keep_more_colours);
    EXPECT_TRUE(pcl::page_limits(document_for(pcl::kPaintJetXl, 180)).keep_more_colours);
    EXPECT_TRUE(pcl::page_limits(image_for(pcl::kPcl5c)).keep_more_colours);
    EXPECT_TRUE(pcl::page_limits(image_for(pcl::kPcl5c)).scale_to_255);
    EXPECT_FALSE(pcl::page_limits(image_for(pcl::kPaintJetXl)).scale_to_255);
    EXPECT_EQ(pcl::page_limits(image_for(pcl::kPcl5c)).max_colours, 1024);
    // An image's colours are counted every one (the command line reports
    // them); a driver's page only as far as a palette's.
    EXPECT_TRUE(pcl::page_limits(image_for(pcl::kPcl5c)).count_past_indices);
    EXPECT_FALSE(pcl::page_limits(document_for(pcl::kPcl5c, 600)).count_past_indices);
}

TEST(PageRequest, PagesRefusedBeforeAnythingIsHeld) {
    struct Case {
        const char* name;
        PageRequest request;
        pcl::PageSize size;
        std::string refusal;  // "" when taken
    };
    PageRequest not_square = document_for(pcl::kPcl5c, 300);
    not_square.vertical_resolution = 600;
    const Case cases[] = {
        {"largest PaintJet XL image", image_for(pcl::kPaintJetXl), {2048, 32767, 255}, ""},
        {"PaintJet XL image too wide",
         image_for(pcl::kPaintJetXl),
         {2049, 1, 255},
         "image too large; reduce with imgshrink"},
        {"PaintJet XL image too tall",
         image_for(pcl::kPaintJetXl),
         {1, 32768, 255},
         "image too large; reduce with imgshrink"},
        {"PaintJet XL image of 16 bits",
         image_for(pcl::kPaintJetXl),
         {1, 1, 256},
         "colour range too large; reduce with depthcut"},
        {"PCL 5c image of 16 bits", image_for(pcl::kPcl5c), {10200, 1, 65535}, ""},
        {"PCL 5c image past 2^27 pixels",
         image_for(pcl::kPcl5c),
         {10000, 13422, 255},
         "image too large; reduce with imgshrink"},
        {"an image at any resolution",
         [] {
             PageRequest r = image_for(pcl::kPcl5c);
             r.resolution = 1200;
             return r;
         }(),
         {10, 10, 255},
         ""},
        {"PCL 5c page at 600 dpi", document_for(pcl::kPcl5c, 600), {10200, 13000, 255}, ""},
        {"PCL 5c page too wide",
         document_for(pcl::kPcl5c, 600),
         {10201, 1, 255},
         "page 1 too large: 10201 x 1 pixels at 600 dpi, at most 10200 x 32767"},
        {"PCL 5c page at 720 dpi, too wide too",
         document_for(pcl::kPcl5c, 720),
         {20000, 1, 255},
         "page 1 at 720 x 720 dpi; the driver prints at 150, 180, 300 or 600 dpi"},
        {"PCL 5c page at 300 x 600 dpi",
         not_square,
         {10, 10, 255},
         "page 1 at 300 x 600 dpi; the driver prints at 150, 180, 300 or 600 dpi"},
        {"PaintJet XL page at 300 dpi",
         document_for(pcl::kPaintJetXl, 300),
         {4, 2, 255},
         "page 1 at 300 x 300 dpi; the driver prints at 180 dpi"},
        {"PaintJet XL page too wide",
         document_for(pcl::kPaintJetXl, 180),
         {2049, 3, 255},
         "page 1 too large: 2049 x 3 pixels at 180 dpi, at most 2048 x 32767"},
        // Custom sheets within the model's range, and its papers; past the
        // range, refused (a PaintJet XL's pages are never placed).
        {"custom sheet at the least", document_for(pcl::kPcl5c, 150, {216, 360, 0, 0, 216, 360}), {10, 10, 255}, ""},
        {"custom sheet at the most", document_for(pcl::kPcl5c, 150, {842, 1224, 0, 0, 842, 1224}), {10, 10, 255}, ""},
        {"custom sheet too narrow",
         document_for(pcl::kPcl5c, 150, {200, 400, 0, 0, 200, 400}),
         {10, 10, 255},
         "page 1: a sheet of 200 x 400 points; the printer takes sheets from 216 x 360 to 842 x 1224 points"},
        {"custom sheet too long",
         document_for(pcl::kPcl5c, 150, {612, 1300, 0, 0, 612, 1300}),
         {10, 10, 255},
         "page 1: a sheet of 612 x 1300 points; the printer takes sheets from 216 x 360 to 842 x 1224 points"},
        {"an envelope, narrower than the custom range",
         document_for(pcl::kPcl5c, 150, {279, 540, 0, 0, 279, 540}),
         {10, 10, 255},
         ""},
        {"PaintJet XL page on any sheet",
         document_for(pcl::kPaintJetXl, 180, {200, 400, 0, 0, 200, 400}),
         {10, 10, 255},
         ""},
    };
    for (const Case& c : cases) {
        std::string refusal;
        try {
            pcl::check_page(c.request, c.size);
        } catch (const base::Failure& f) {
            refusal = f.what();
        }
        EXPECT_EQ(refusal, c.refusal) << c.name;
    }
}

}  // namespace

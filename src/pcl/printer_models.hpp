// The printer models, each fact written once: the HP PaintJet XL and PCL 5c
// colour printers. The CUPS driver's PPDs (src/filter/pclraster.drv.in), the
// printer application and pcldecode's words agree with this table; a test
// ties them.
#pragma once

#include <span>

#include "pcl/printer_profile.hpp"

namespace pcl {

// The logical page begins 1/4 inch from the sheet's left on US sizes and
// 71/300 inch on ISO sizes (measured on a PCL 5c interpreter).
inline constexpr int kUsLogicalLeft = 75;
inline constexpr int kIsoLogicalLeft = 71;

// Paper sizes: PCL code (0 for a size without one, sent as a custom
// sheet), PCL's name, the PPD's and IPP's names, size in points, the
// logical page's left edge.
inline constexpr Paper kLetter{2, "Letter", "Letter", "na_letter_8.5x11in", 612, 792, kUsLogicalLeft};
inline constexpr Paper kLegal{3, "Legal", "Legal", "na_legal_8.5x14in", 612, 1008, kUsLogicalLeft};
inline constexpr Paper kExecutive{1, "Executive", "Executive", "na_executive_7.25x10.5in", 522, 756, kUsLogicalLeft};
inline constexpr Paper kLedger{6, "Ledger", "Tabloid", "na_ledger_11x17in", 792, 1224, kUsLogicalLeft};
inline constexpr Paper kA3{27, "A3", "A3", "iso_a3_297x420mm", 842, 1191, kIsoLogicalLeft};
inline constexpr Paper kA4{26, "A4", "A4", "iso_a4_210x297mm", 595, 842, kIsoLogicalLeft};
inline constexpr Paper kA5{25, "A5", "A5", "iso_a5_148x210mm", 420, 595, kIsoLogicalLeft};
inline constexpr Paper kA6{24, "A6", "A6", "iso_a6_105x148mm", 297, 420, kIsoLogicalLeft};
inline constexpr Paper kJisB4{46, "JIS B4", "B4", "jis_b4_257x364mm", 729, 1032, kIsoLogicalLeft};
inline constexpr Paper kJisB5{45, "JIS B5", "B5", "jis_b5_182x257mm", 516, 729, kIsoLogicalLeft};
inline constexpr Paper kIsoB5{100, "B5", "EnvISOB5", "iso_b5_176x250mm", 499, 709, kIsoLogicalLeft};
inline constexpr Paper kHagaki{71, "Hagaki", "Postcard", "jpn_hagaki_100x148mm", 284, 419, kIsoLogicalLeft};
inline constexpr Paper kOufuku{72,  "Oufuku", "DoublePostcardRotated", "jpn_oufuku_148x200mm",
                               420, 567,      kIsoLogicalLeft};
inline constexpr Paper kMonarch{80, "Monarch", "EnvMonarch", "na_monarch_3.875x7.5in", 279, 540, kUsLogicalLeft};
inline constexpr Paper kCom10{81, "Com-10", "Env10", "na_number-10_4.125x9.5in", 297, 684, kUsLogicalLeft};
inline constexpr Paper kDl{90, "DL", "EnvDL", "iso_dl_110x220mm", 312, 624, kIsoLogicalLeft};
inline constexpr Paper kC5{91, "C5", "EnvC5", "iso_c5_162x229mm", 459, 649, kIsoLogicalLeft};
inline constexpr Paper kIndex3x5{0, "3 x 5 in", "3x5", "na_index-3x5_3x5in", 216, 360, kUsLogicalLeft};
inline constexpr Paper kIndex4x6{0, "4 x 6 in", "4x6", "na_index-4x6_4x6in", 288, 432, kUsLogicalLeft};
inline constexpr Paper k5x7{0, "5 x 7 in", "5x7", "na_5x7_5x7in", 360, 504, kUsLogicalLeft};
inline constexpr Paper kIndex5x8{0, "5 x 8 in", "5x8", "na_index-5x8_5x8in", 360, 576, kUsLogicalLeft};

// The HP PaintJet XL: 2048 x 32767 pixels at 180 dpi, samples as they are
// up to maxval 255, at most 1024 colours, the bare raster job; Letter,
// Legal, A4, Ledger and A3, one tray, one side.
inline constexpr int kPaintJetXlResolutions[] = {180};
inline constexpr Paper kPaintJetXlPapers[] = {kLetter, kLegal, kA4, kLedger, kA3};

inline constexpr MarkerSupply kPaintJetXlSupplies[] = {
    {"Black ink cartridge", "black", true},
    {"Colour ink cartridge", "multi-color", true},
};

inline constexpr PrinterProfile kPaintJetXl{
    .model_name = "HP PaintJet XL",
    .driver_name = "paintjet_xl",
    .icon = "inkjet",
    .ppd_file = "pclraster-paintjet-xl.ppd",
    .device_id = "MFG:HP;MDL:PaintJet XL;CMD:PCL;",
    .pages_per_minute = 2,
    .margin_hundredths_mm = 635,  // a quarter inch
    .takes_envelopes = false,
    .has_panel = false,
    .max_cols = 2048,
    .max_rows = 32767,
    .max_pixels = std::int64_t{2048} * 32767,
    .max_maxval = 255,
    .raster_resolutions = kPaintJetXlResolutions,
    .driver_resolutions = kPaintJetXlResolutions,
    .offered_resolutions = kPaintJetXlResolutions,
    .default_resolution = 180,
    .papers = kPaintJetXlPapers,
    .trays = {},
    .media_types = {},
    .duplex = false,
    .supplies = kPaintJetXlSupplies,
};

// PCL 5c colour printers: rows as wide as Ledger's long edge at 600 dpi
// (17 x 600 = 10200 pixels), pages up to 2^27 pixels (A3 and Ledger at 600
// dpi have under 70 million), any maxval and any number of colours, the job
// wrapped, 180 dpi (which they read as 200) sent as a destination size;
// rows in methods 0, 2 and 3 (delta row), blank rows skipped. A driver
// offers 600, 300 and 150 dpi (and takes 180 from queues set up with its
// first PPD), the paper sizes and envelopes below and custom sizes from
// 3 x 5 in to 11.7 x 17 in (A3's width, Ledger's length), seven trays, five
// media types, two-sided printing and a draft quality.
inline constexpr int kPcl5cResolutions[] = {75, 100, 150, 200, 300, 600};
inline constexpr int kPcl5cDriverResolutions[] = {150, 180, 300, 600};
// The default first: CUPS offers raster clients the first.
inline constexpr int kPcl5cOfferedResolutions[] = {600, 300, 150};
inline constexpr Paper kPcl5cPapers[] = {kLetter, kLegal, kExecutive, kLedger,   kA3,       kA4,     kA5,
                                         kA6,     kJisB4, kJisB5,     kIsoB5,    kHagaki,   kOufuku, kMonarch,
                                         kCom10,  kDl,    kC5,        kIndex3x5, kIndex4x6, k5x7,    kIndex5x8};
// IPP's keywords are registered ones (PWG 5100.7 and 5100.13): the PPD
// names are those CUPS turns into them (and makes of them), the labels the
// words every front shows. PCL 5c's manual envelope feed has no keyword of
// its own; it feeds from the multipurpose (by-pass) tray, whose keyword it
// takes.
inline constexpr MediaChoice kPcl5cTrays[] = {
    {7, "Auto", "Automatic", "auto"},
    {1, "Main", "Main tray", "main"},
    {4, "Bottom", "Bottom tray", "bottom"},
    {5, "LargeCapacity", "Large capacity tray", "large-capacity"},
    {2, "Manual", "Manual feed", "manual"},
    {3, "ByPassTray", "Multipurpose tray", "by-pass-tray"},
    {6, "Envelope", "Envelope feeder", "envelope", &kCom10},
};
// Bond paper is cotton stationery; PCL 5c's special paper is coated.
inline constexpr MediaChoice kPcl5cMediaTypes[] = {
    {0, "Stationery", "Plain paper", "stationery"},
    {1, "StationeryCotton", "Bond paper", "stationery-cotton"},
    {2, "StationeryCoated", "Special paper (coated)", "stationery-coated"},
    {3, "PhotographicGlossy", "Glossy film", "photographic-glossy"},
    {4, "Transparency", "Transparency", "transparency"},
};

inline constexpr MarkerSupply kPcl5cSupplies[] = {
    {"Black", "black", false},
    {"Cyan", "cyan", false},
    {"Magenta", "magenta", false},
    {"Yellow", "yellow", false},
};

inline constexpr PrinterProfile kPcl5c{
    .model_name = "HP PCL 5c colour printer",
    .driver_name = "pcl5c",
    .icon = "laser",
    .ppd_file = "pclraster-pcl5c.ppd",
    .device_id = "MFG:HP;CMD:PCL;",
    .pages_per_minute = 10,
    .margin_hundredths_mm = 635,  // a quarter inch
    .takes_envelopes = true,
    .has_panel = true,
    .max_cols = 10200,
    .max_rows = 32767,
    .max_pixels = std::int64_t{1} << 27,
    .max_maxval = 65535,
    .scales_to_255 = true,
    .any_colours = true,
    .wraps_job = true,
    .implied_destination_size = true,
    .several_pages = true,
    .prints_copies = true,
    .places_pages = true,
    .raster_resolutions = kPcl5cResolutions,
    .driver_resolutions = kPcl5cDriverResolutions,
    .offered_resolutions = kPcl5cOfferedResolutions,
    .default_resolution = 600,
    .full_palette = true,
    .draft_quality = true,
    .compression_methods{Compression::uncompressed, Compression::packbits, Compression::delta_row},
    .skips_blank_rows = true,
    .papers = kPcl5cPapers,
    .custom_min_pt = {216, 360},
    .custom_max_pt = {842, 1224},
    .custom_min_pwg = "custom_min_3x5in",
    .custom_max_pwg = "custom_max_297.04x431.8mm",
    .trays = kPcl5cTrays,
    .media_types = kPcl5cMediaTypes,
    .duplex = true,
    .supplies = kPcl5cSupplies,
};

// Every model, as a driver lists them.
inline constexpr const PrinterProfile* kPrinterModels[] = {&kPcl5c, &kPaintJetXl};

}  // namespace pcl

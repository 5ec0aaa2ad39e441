// How the page path tells a driver's photographs from the rest of a page:
// every measure and threshold it uses, and the words for them, in one
// place. A photograph goes at half the page's resolution (a quarter in
// draft), where the eye sees no difference and its part of the job is a
// quarter; text, lines and flat colour keep the page's.
//
//   busy        a pixel unlike the pixel to its left or the one above:
//               nearly all of a photograph's at the page's resolution
//               (3/4 of one at half of it, 7/16 at a quarter), a fifth of
//               a page of small text at most
//   busy tile   a square of photo_tile() pixels more than kBusyTile of
//               whose pixels are busy: a photograph's
//   stroke      a pixel of a run of kStrokeRun or more pixels of one
//               colour, across or down, that stands out from what is
//               beyond one of its ends (a primary kStrokeContrast or more
//               apart, or the run going on past the photograph): text or
//               a line laid over a photograph, which goes at the page's
//               resolution over it; a photograph's own pixels hardly ever
//               are, even doubled (up to 4 pixels of the page a pixel of
//               the photograph), and its patches of flat colour, which
//               blend into what is beside them, are not
//   flat in squares
//               a tile, then a box, whose rows that differ from the row
//               above, and columns that differ from the column to their
//               left, lie kEnlargedRun or more apart, its squares of
//               more than kPaletteColours colours: an image
//               scaled up five-fold or more (a web page's picture), not
//               busy, yet whole at half the page's resolution (a quarter
//               in draft) when each cell is its first pixel, its squares'
//               edges moving by less than a cell
//   covering white
//               what a white stroke is sent as: kCoveringWhite a primary,
//               which prints as the paper does but, unlike white, is not
//               transparent, so that it covers the photograph beneath it
//   contrast    in a draft's cells: a cell one of whose primaries spans
//               kCellContrast or more across its pixels holds a hairline
//               (black or coloured, on paper or on a light tint), sent as
//               its darkest pixel
//
// Pages are looked at only when they hold more colours than a palette
// (kPaletteColours): a page of fewer is text or drawings. A page held as
// colour indices (at most 1024 colours) is a photograph as a whole when
// more than kPhotographicShare of its pixels are unlike their left
// neighbour; a page of more colours is looked at tile by tile
// (photo_regions.hpp).
#pragma once

namespace pcl {

inline constexpr int kPaletteColours = 256;

// A tile is busy when more than this share of its pixels are: 2/5.
struct Share {
    int numerator;
    int denominator;
};
inline constexpr Share kBusyTile{2, 5};

inline constexpr double kPhotographicShare = 0.5;

inline constexpr int kStrokeRun = 5;

inline constexpr int kStrokeContrast = 64;

inline constexpr int kEnlargedRun = 4;

inline constexpr unsigned char kCoveringWhite = 254;

inline constexpr unsigned kCellContrast = 128;

}  // namespace pcl

// A raster a client streams, as PAPPL reads it. PAPPL (1.3.1 to 1.4.11)
// reads it with
// libcups, and three things go wrong there that the program puts right by
// taking over two of libcups's functions by name (cupsRasterOpenIO and
// cupsRasterReadHeader2; the program's own rasters are read by the CUPS
// filter, another program):
// - a stream that ends in the middle of a page (a client that stopped
//   sending) is read past its end: libcups waits for the client's next
//   request for a minute, while the client waits for the answer. The
//   raster's reads end with the client's document.
// - a stream that ends inside a page header, or between pages, ends the
//   job as if it had no more pages: the program keeps the number of pages
//   the stream's first header announces (PWG's TotalPageCount, Apple
//   raster's page count), so that the page path says the stream was cut.
// - a page of other than 8 bits a colour reaches the page path under
//   PAPPL's own header, its lines as they came (a 1-bit page would print
//   as noise): the program keeps the bits of each header read, so that the
//   page path refuses such a page in words.
// And a stream that is no raster at all, or whose first header cannot be
// read, PAPPL aborts without a word: the program keeps which, so that the
// job says why.
// What is kept is each thread's own (a client's thread reads its raster
// and prints its pages).
#pragma once

#include <cups/raster.h>

#include <string>

namespace app {

// The bits a colour of the page header last read on this thread from a
// client's raster; 0 when none was read.
unsigned client_bits_per_colour();

// The pages the client's raster read on this thread announces; 0 when it
// does not say.
unsigned client_pages_announced();

// Why the client's raster read on this thread could not be read at all
// (it is no PWG or Apple raster, or its first page header cannot be read);
// empty when it could.
std::string client_raster_refusal();

// cupsRasterOpenIO and cupsRasterReadHeader2, taken over: a raster PAPPL
// reads from a client ends with the client's document, and what each header
// says is kept.
cups_raster_t* open_raster(cups_raster_iocb_t iocb, void* context, cups_mode_t mode,
                           decltype(&cupsRasterOpenIO) next);
unsigned read_raster_header(cups_raster_t* raster, cups_page_header2_t* header,
                            decltype(&cupsRasterReadHeader2) next);

}  // namespace app

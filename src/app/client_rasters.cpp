#include "app/client_rasters.hpp"

#include <cups/cups.h>
#include <cups/raster.h>
#include <dlfcn.h>

#include "app/takeovers.hpp"

namespace {

using OpenIO = cups_raster_t* (*)(cups_raster_iocb_t, void*, cups_mode_t);
using ReadHeader = unsigned (*)(cups_raster_t*, cups_page_header2_t*);

struct Libcups {
    OpenIO open_io = nullptr;
    ReadHeader read_header = nullptr;
    void* http_read = nullptr;  // PAPPL's reads of a client's raster
};

const Libcups& libcups() {
    static const Libcups found{app::library_function<OpenIO>("cupsRasterOpenIO"),
                               app::library_function<ReadHeader>("cupsRasterReadHeader2"),
                               dlsym(RTLD_DEFAULT, "httpRead2")};
    return found;
}

// The client's raster read on this thread.
struct ClientRaster {
    unsigned bits_per_colour = 0;
    unsigned pages_announced = 0;
    bool read_a_header = false;
};
thread_local ClientRaster client;

// A read of the client's document, which ends with it: PAPPL's reads
// would go on into the client's next request.
ssize_t read_document(void* http, unsigned char* data, size_t size) {
    auto* h = static_cast<http_t*>(http);
    if (httpGetState(h) != HTTP_STATE_POST_RECV) return 0;
    return httpRead2(h, reinterpret_cast<char*>(data), size);
}

}  // namespace

unsigned app::client_bits_per_colour() { return client.bits_per_colour; }

unsigned app::client_pages_announced() { return client.pages_announced; }

std::string app::client_rasters_missing() { return takeovers_missing({"cupsRasterOpenIO", "cupsRasterReadHeader2"}); }

// libcups's functions, taken over (the program's definitions come before
// the library's); their names are libcups's.
extern "C" {

cups_raster_t* cupsRasterOpenIO(cups_raster_iocb_t read_or_write, void* context, cups_mode_t mode) {
    const Libcups& found = libcups();
    if (found.open_io == nullptr) return nullptr;
    if (mode == CUPS_RASTER_READ && reinterpret_cast<void*>(read_or_write) == found.http_read) {
        client = {};
        read_or_write = read_document;
    }
    return found.open_io(read_or_write, context, mode);
}

unsigned cupsRasterReadHeader2(cups_raster_t* raster, cups_page_header2_t* header) {
    const ReadHeader next = libcups().read_header;
    const unsigned read = next != nullptr ? next(raster, header) : 0;
    client.bits_per_colour = read != 0 ? header->cupsBitsPerColor : 0;
    if (read != 0 && !client.read_a_header)
        client.pages_announced = header->cupsInteger[CUPS_RASTER_PWG_TotalPageCount];
    client.read_a_header = client.read_a_header || read != 0;
    return read;
}

}  // extern "C"

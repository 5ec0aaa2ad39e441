#include "app/client_rasters.hpp"

#include <cups/cups.h>
#include <dlfcn.h>

#include "base/failure.hpp"

namespace {

// PAPPL's reads of a client's raster.
void* pappl_reads() {
    static void* const found = dlsym(RTLD_DEFAULT, "httpRead2");
    return found;
}

// The client's raster read on this thread.
struct ClientRaster {
    unsigned bits_per_colour = 0;
    unsigned pages_announced = 0;
    bool read_a_header = false;
    bool opened = false;  // a client's raster was opened on this thread
    bool refused = false;  // and it is none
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

std::string app::client_raster_refusal() {
    if (client.refused) return base::text_of(base::Message::raster_not_a_raster);
    if (client.opened && !client.read_a_header) return base::text_of(base::Message::page_header_refused, {"1"});
    return "";
}

cups_raster_t* app::open_raster(cups_raster_iocb_t iocb, void* context, cups_mode_t mode,
                                decltype(&cupsRasterOpenIO) next) {
    if (next == nullptr) return nullptr;
    if (mode != CUPS_RASTER_READ || reinterpret_cast<void*>(iocb) != pappl_reads()) return next(iocb, context, mode);
    client = {};
    cups_raster_t* raster = next(read_document, context, mode);
    client.opened = true;
    client.refused = raster == nullptr;
    return raster;
}

unsigned app::read_raster_header(cups_raster_t* raster, cups_page_header2_t* header,
                                 decltype(&cupsRasterReadHeader2) next) {
    const unsigned read = next != nullptr ? next(raster, header) : 0;
    client.bits_per_colour = read != 0 ? header->cupsBitsPerColor : 0;
    if (read != 0 && !client.read_a_header) {
        client.pages_announced = header->cupsInteger[CUPS_RASTER_PWG_TotalPageCount];
    }
    client.read_a_header = client.read_a_header || read != 0;
    return read;
}

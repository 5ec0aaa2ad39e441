#include "app/host_name.hpp"

#include <cups/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>

#include "app/takeovers.hpp"

namespace {

using FileOpen = cups_file_t* (*)(const char*, const char*);

FileOpen libcups_file_open() {
    static const FileOpen found = app::library_function<FileOpen>("cupsFileOpen");
    return found;
}

}  // namespace

std::string app::host_name_missing() { return takeovers_missing({"cupsFileOpen", "sethostname"}); }

// The libraries' functions, taken over (the program's definitions come
// before theirs); their names are theirs.
extern "C" {

// Every file but the machine's name, for writing.
cups_file_t* cupsFileOpen(const char* filename, const char* mode) {
    const FileOpen next = libcups_file_open();
    if (next == nullptr) return nullptr;
    if (filename != nullptr && mode != nullptr && std::strcmp(filename, "/etc/hostname") == 0 && mode[0] != 'r') {
        errno = EPERM;
        return nullptr;
    }
    return next(filename, mode);
}

// The machine keeps its name.
int sethostname(const char*, size_t) {  // NOLINT(readability-inconsistent-declaration-parameter-name)
    errno = EPERM;
    return -1;
}

}  // extern "C"

#include "app/host_name.hpp"

#include <cups/file.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>

namespace {

using FileOpen = cups_file_t* (*)(const char*, const char*);
using SetHostName = int (*)(const char*, size_t);

const char* const kTakenOver[] = {"cupsFileOpen", "sethostname"};

FileOpen libcups_file_open() {
    static const FileOpen found = reinterpret_cast<FileOpen>(dlsym(RTLD_NEXT, kTakenOver[0]));
    return found;
}

}  // namespace

std::string app::host_name_missing() {
    const void* const found[] = {reinterpret_cast<void*>(libcups_file_open()), dlsym(RTLD_NEXT, kTakenOver[1])};
    for (std::size_t i = 0; i < std::size(found); ++i) {
        if (found[i] == nullptr) return std::string(kTakenOver[i]) + " is not found";
        if (dlsym(RTLD_DEFAULT, kTakenOver[i]) == found[i]) {
            return std::string("the program does not export its own ") + kTakenOver[i] +
                   ": PAPPL could rename the machine";
        }
    }
    return "";
}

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

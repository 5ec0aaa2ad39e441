#include "app/relocations.hpp"

#include <elf.h>
#include <link.h>

#include <cstdint>
#include <cstring>

namespace {

// The library that holds an address, as the dynamic linker loaded it: its
// first byte (the dynamic linker gives it as a number: the one cast from a
// number to a pointer), the number, and where its dynamic section is from
// there.
struct Loaded {
    const void* address = nullptr;
    const char* base = nullptr;
    ElfW(Addr) base_number = 0;
    ElfW(Addr) dynamic = 0;
};

int find_library(dl_phdr_info* info, std::size_t, void* data) {
    auto& wanted = *static_cast<Loaded*>(data);
    const auto at = reinterpret_cast<ElfW(Addr)>(wanted.address);
    ElfW(Addr) dynamic = 0;
    bool holds = false;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        const ElfW(Addr) start = info->dlpi_addr + segment.p_vaddr;
        if (segment.p_type == PT_LOAD && at >= start && at < start + segment.p_memsz) holds = true;
        if (segment.p_type == PT_DYNAMIC) dynamic = segment.p_vaddr;
    }
    if (!holds || dynamic == 0) return 0;
    wanted.base_number = info->dlpi_addr;
    wanted.base = reinterpret_cast<const char*>(info->dlpi_addr);  // NOLINT(performance-no-int-to-ptr)
    wanted.dynamic = dynamic;
    return 1;
}

}  // namespace

std::optional<std::set<std::string>> app::relocated_symbols(const void* address) {
#if defined(__LP64__) && (defined(__x86_64__) || defined(__aarch64__))
    Loaded library;
    library.address = address;
    if (dl_iterate_phdr(find_library, &library) == 0) return std::nullopt;
    // The dynamic section's addresses: the dynamic linker makes them
    // absolute where the section is writable, and leaves them as offsets
    // from the library's base where it is not.
    const auto at = [&](ElfW(Addr) value) {
        return library.base + (value >= library.base_number ? value - library.base_number : value);
    };
    const ElfW(Sym)* symbols = nullptr;
    const char* names = nullptr;
    const char* plt = nullptr;
    const char* rela = nullptr;
    std::size_t plt_size = 0, rela_size = 0, rela_entry = sizeof(ElfW(Rela));
    bool plt_is_rela = true;
    for (const auto* d = reinterpret_cast<const ElfW(Dyn)*>(library.base + library.dynamic); d->d_tag != DT_NULL;
         ++d) {
        switch (d->d_tag) {
            case DT_SYMTAB: symbols = reinterpret_cast<const ElfW(Sym)*>(at(d->d_un.d_ptr)); break;
            case DT_STRTAB: names = at(d->d_un.d_ptr); break;
            case DT_JMPREL: plt = at(d->d_un.d_ptr); break;
            case DT_PLTRELSZ: plt_size = d->d_un.d_val; break;
            case DT_PLTREL: plt_is_rela = d->d_un.d_val == DT_RELA; break;
            case DT_RELA: rela = at(d->d_un.d_ptr); break;
            case DT_RELASZ: rela_size = d->d_un.d_val; break;
            case DT_RELAENT: rela_entry = d->d_un.d_val; break;
            default: break;
        }
    }
    // Both architectures' libraries use RELA relocations.
    if (symbols == nullptr || names == nullptr || !plt_is_rela || rela_entry != sizeof(ElfW(Rela))) {
        return std::nullopt;
    }
    std::set<std::string> found;
    const auto read = [&](const char* table, std::size_t size) {
        const auto* r = reinterpret_cast<const ElfW(Rela)*>(table);
        for (std::size_t i = 0; table != nullptr && i < size / sizeof(ElfW(Rela)); ++i) {
            const std::size_t symbol = ELF64_R_SYM(r[i].r_info);
            if (symbol != 0) found.insert(names + symbols[symbol].st_name);
        }
    };
    read(plt, plt_size);
    read(rela, rela_size);
    return found;
#else
    (void)address;
    return std::nullopt;
#endif
}

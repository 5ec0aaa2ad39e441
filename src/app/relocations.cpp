#include "app/relocations.hpp"

#include <elf.h>
#include <link.h>

#include <cstdint>
#include <cstring>

namespace {

// The library that holds an address, as the dynamic linker loaded it.
struct Loaded {
    const void* address = nullptr;
    ElfW(Addr) base = 0;
    const ElfW(Dyn)* dynamic = nullptr;
};

int find_library(dl_phdr_info* info, std::size_t, void* data) {
    auto& wanted = *static_cast<Loaded*>(data);
    const auto at = reinterpret_cast<ElfW(Addr)>(wanted.address);
    const ElfW(Dyn)* dynamic = nullptr;
    bool holds = false;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        const ElfW(Addr) start = info->dlpi_addr + segment.p_vaddr;
        if (segment.p_type == PT_LOAD && at >= start && at < start + segment.p_memsz) holds = true;
        if (segment.p_type == PT_DYNAMIC) dynamic = reinterpret_cast<const ElfW(Dyn)*>(start);
    }
    if (!holds || dynamic == nullptr) return 0;
    wanted.base = info->dlpi_addr;
    wanted.dynamic = dynamic;
    return 1;
}

}  // namespace

std::optional<std::set<std::string>> app::relocated_symbols(const void* address) {
#if defined(__LP64__) && (defined(__x86_64__) || defined(__aarch64__))
    Loaded library;
    library.address = address;
    if (dl_iterate_phdr(find_library, &library) == 0 || library.dynamic == nullptr) return std::nullopt;
    // The dynamic section's addresses: the dynamic linker makes them
    // absolute where the section is writable, and leaves them as offsets
    // from the library's base where it is not.
    const auto at = [&](ElfW(Addr) value) { return value >= library.base ? value : library.base + value; };
    const ElfW(Sym)* symbols = nullptr;
    const char* names = nullptr;
    ElfW(Addr) plt = 0, rela = 0;
    std::size_t plt_size = 0, rela_size = 0, rela_entry = sizeof(ElfW(Rela));
    bool plt_is_rela = true;
    for (const ElfW(Dyn)* d = library.dynamic; d->d_tag != DT_NULL; ++d) {
        switch (d->d_tag) {
            case DT_SYMTAB: symbols = reinterpret_cast<const ElfW(Sym)*>(at(d->d_un.d_ptr)); break;
            case DT_STRTAB: names = reinterpret_cast<const char*>(at(d->d_un.d_ptr)); break;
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
    const auto read = [&](ElfW(Addr) table, std::size_t size) {
        const auto* r = reinterpret_cast<const ElfW(Rela)*>(table);
        for (std::size_t i = 0; table != 0 && i < size / sizeof(ElfW(Rela)); ++i) {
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

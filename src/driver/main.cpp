// Process entry: runs one conversion and is the one place where a refusal
// becomes a message on standard error and an exit status: 1 for bad input,
// a bad command line or a failed write, 2 for a fault in the program itself.
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "driver/convert.hpp"
#include "pixmap/failure.hpp"

int main(int argc, char** argv) {
    try {
        const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
        driver::convert(args);
        return 0;
    } catch (const pixmap::UsageFailure& e) {
        std::fprintf(stderr, "usage: pclraster %s\n", e.what());
        return 1;
    } catch (const pixmap::Failure& e) {
        std::fprintf(stderr, "pclraster: %s\n", e.what());
        return 1;
    } catch (const std::bad_alloc&) {
        std::fputs("pclraster: out of memory\n", stderr);
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pclraster: internal error: %s\n", e.what());
        return 2;
    }
}

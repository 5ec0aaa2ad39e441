// Microbenchmarks named after their workload: reading a raw image, counting
// colours, PackBits on rows of long runs, pure literals and a mix, and
// whole-row packing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "pcl/packbits.hpp"
#include "pcl/row_packer.hpp"
#include "pixmap/colour_table.hpp"
#include "pixmap/ppm_reader.hpp"
#include "support/memory_streams.hpp"

namespace {

constexpr std::size_t kRowBytes = 6144;  // the widest direct-colour row

// Byte i is i / 300, so the values go from 0 to 20: twenty runs of 300 equal bytes and a last one
// of 144. A PackBits run holds at most 128 bytes, so a run of 300 has to be split, for instance
// into 128 + 128 + 44.
std::vector<std::uint8_t> long_runs_row() {
    std::vector<std::uint8_t> row(kRowBytes);
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<std::uint8_t>(i / 300);
    return row;
}

// The fixed seed gives the same bytes on every run, so timings stay comparable. Neighbouring bytes
// match about once in 256, which leaves next to nothing to encode as runs.
std::vector<std::uint8_t> literal_row() {
    std::vector<std::uint8_t> row(kRowBytes);
    std::mt19937 rng(1);
    for (auto& b : row) b = static_cast<std::uint8_t>(rng());
    return row;
}

std::vector<std::uint8_t> mixed_row() {
    std::vector<std::uint8_t> row(kRowBytes);
    std::mt19937 rng(2);
    std::size_t i = 0;
    while (i < row.size()) {
        // A stretch is 1 to 40 bytes long and is, at even odds, one repeated value or fresh random
        // bytes. The value is drawn even when the stretch does not use it, so dropping or
        // reordering a draw changes the whole row.
        const std::size_t run = 1 + rng() % 40;
        const bool repeat = rng() % 2;
        const auto value = static_cast<std::uint8_t>(rng());
        // The inner loop advances i as well and checks the row's end, which cuts the last stretch
        // short instead of writing past the row.
        for (std::size_t j = 0; j < run && i < row.size(); ++j, ++i) {
            row[i] = repeat ? value : static_cast<std::uint8_t>(rng());
        }
    }
    return row;
}

// Three-byte pixels whose red and green match: pairs everywhere, and one
// stretch of grey pixels that makes the row shorter (a low-depth image's
// rows in the profile for PCL 5c printers).
std::vector<std::uint8_t> pairs_row() {
    std::vector<std::uint8_t> row;
    for (std::size_t x = 0; row.size() < kRowBytes; ++x) {
        // Red and green step by 36 every 256 pixels, from 0 to 252, while blue steps every 64. At
        // x = 1024 they are 144 and blue would be 0 (16 % 8); the stretch of 64 pixels sets it to
        // 144 too, making 192 equal bytes in a row.
        const auto v = static_cast<std::uint8_t>(x / 256 * 36);
        const auto b = static_cast<std::uint8_t>(x / 64 % 8 * 36);
        row.insert(row.end(), {v, v, x >= 1024 && x < 1088 ? v : b});
    }
    row.resize(kRowBytes);
    return row;
}

void encode(benchmark::State& state, const std::vector<std::uint8_t>& row) {
    // The buffers are allocated before the timed loop, so the loop measures encoding alone. The
    // output has twice the row's size, well above the 6144 + 48 bytes that PackBits needs for pure
    // literals.
    std::vector<std::int8_t> runs(row.size());
    std::vector<std::uint8_t> out(2 * row.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(pcl::pack_bits(row.data(), row.size(), runs.data(), out.data()));
        benchmark::ClobberMemory();
    }
    // The rate counts bytes read, not bytes produced, so rows that compress differently can be
    // compared.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(row.size()));
}

void encode_row_long_runs_6144_bytes(benchmark::State& state) { encode(state, long_runs_row()); }
void encode_row_literal_6144_bytes(benchmark::State& state) { encode(state, literal_row()); }
void encode_row_mixed_6144_bytes(benchmark::State& state) { encode(state, mixed_row()); }
void encode_row_pairs_6144_bytes(benchmark::State& state) { encode(state, pairs_row()); }
BENCHMARK(encode_row_long_runs_6144_bytes);
BENCHMARK(encode_row_literal_6144_bytes);
BENCHMARK(encode_row_mixed_6144_bytes);
BENCHMARK(encode_row_pairs_6144_bytes);

void pack_row(benchmark::State& state, int index_bits) {
    std::vector<std::uint16_t> indices(2048);
    std::mt19937 rng(3);
    // The mask keeps an index within its field: 0 to 3 for 2 bits, 0 to 255 for 8. The output has
    // one byte per index, so a width above 8 bits would need a larger buffer.
    for (auto& v : indices) v = static_cast<std::uint16_t>(rng() & ((1u << index_bits) - 1));
    std::vector<std::uint8_t> out(2048);
    for (auto _ : state) {
        benchmark::DoNotOptimize(pcl::pack_index_row(indices.data(), indices.size(), index_bits, out.data()));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(indices.size()));
}
void pack_row_2048_indices_of_2_bits(benchmark::State& state) { pack_row(state, 2); }
void pack_row_2048_indices_of_8_bits(benchmark::State& state) { pack_row(state, 8); }
BENCHMARK(pack_row_2048_indices_of_2_bits);
BENCHMARK(pack_row_2048_indices_of_8_bits);

void pack_row_2048_direct_pixels_8_8_8(benchmark::State& state) {
    std::vector<pixmap::Rgb> colours;
    // The step spreads 1000 distinct colours over the 24-bit range: the last is 999 * 16777 =
    // 16760223, just below 2^24.
    for (std::uint32_t i = 0; i < 1000; ++i) colours.push_back(i * 16777u);
    const pcl::DirectColourPacker packer(
        {.cols = 2048, .rows = 1, .maxval = 255, .red_bits = 8, .green_bits = 8, .blue_bits = 8, .row_bytes = 6144},
        colours);
    std::vector<std::uint16_t> indices(2048);
    std::mt19937 rng(4);
    // Indices must stay below the number of colours given to the packer, hence the modulo. The
    // packer itself is built before the loop and is not timed.
    for (auto& v : indices) v = static_cast<std::uint16_t>(rng() % 1000);
    std::vector<std::uint8_t> out(6144);
    for (auto _ : state) {
        benchmark::DoNotOptimize(packer.pack_row(indices.data(), indices.size(), out.data()));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(indices.size()));
}
BENCHMARK(pack_row_2048_direct_pixels_8_8_8);

// 2048 pixels a row of `colours` random colours, as raw bytes (one to spare).
std::vector<std::uint8_t> noisy_rgb_row(int colours) {
    std::mt19937 rng(5);
    std::vector<std::uint32_t> palette;
    // Colours are drawn without a check for duplicates, so `colours` is an upper limit on the
    // distinct ones. It must be above zero, as the palette's size is a divisor below.
    for (int i = 0; i < colours; ++i) palette.push_back(rng() & 0xFFFFFF);
    std::vector<std::uint8_t> row(3 * 2048 + 1);
    for (std::size_t x = 0; x < 2048; ++x) {
        const std::uint32_t c = palette[rng() % palette.size()];
        row[3 * x] = static_cast<std::uint8_t>(c >> 16);
        row[3 * x + 1] = static_cast<std::uint8_t>(c >> 8);
        row[3 * x + 2] = static_cast<std::uint8_t>(c);
    }
    return row;
}

void read_raw_ppm_2048x256(benchmark::State& state) {
    const std::vector<std::uint8_t> row = noisy_rgb_row(1000);
    std::string image = "P6\n2048 256\n255\n";
    // The spare byte is left off, so a row adds exactly 6144 bytes; with it, every later row would
    // be shifted by one byte more.
    for (int y = 0; y < 256; ++y) image.append(row.begin(), row.end() - 1);
    std::vector<std::uint8_t> rgb(3 * 2048 + 1);
    for (auto _ : state) {
        // A reader uses up its input, so both are made anew in each pass, and parsing the header
        // is part of the measured time.
        test_support::BytesInput in(image);
        pixmap::PpmReader reader(in.input());
        for (int y = 0; y < 256; ++y) reader.read_row(rgb.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 2048 * 256);
}
BENCHMARK(read_raw_ppm_2048x256);

void count_colours(benchmark::State& state, int colours) {
    const std::vector<std::uint8_t> row = noisy_rgb_row(colours);
    std::vector<std::uint16_t> indices(2048);
    // The table outlives the passes and is given the same row again and again, so after the first
    // pass it is shown no new colour.
    pixmap::ColourTable table(1024);
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.index_row(row.data(), 2048, indices.data()));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 2048);
}
void count_colours_2048_pixels_of_250_colours(benchmark::State& state) { count_colours(state, 250); }
void count_colours_2048_pixels_of_1000_colours(benchmark::State& state) { count_colours(state, 1000); }
BENCHMARK(count_colours_2048_pixels_of_250_colours);
BENCHMARK(count_colours_2048_pixels_of_1000_colours);

}  // namespace

BENCHMARK_MAIN();

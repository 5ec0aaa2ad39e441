// Microbenchmarks named after their workload: PackBits on rows of long runs,
// pure literals and a mix, and whole-row packing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "pcl/packbits.hpp"
#include "pcl/row_packer.hpp"

namespace {

constexpr std::size_t kRowBytes = 6144;  // the widest direct-colour row

std::vector<std::uint8_t> long_runs_row() {
    std::vector<std::uint8_t> row(kRowBytes);
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<std::uint8_t>(i / 300);
    return row;
}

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
        const std::size_t run = 1 + rng() % 40;
        const bool repeat = rng() % 2;
        const auto value = static_cast<std::uint8_t>(rng());
        for (std::size_t j = 0; j < run && i < row.size(); ++j, ++i) {
            row[i] = repeat ? value : static_cast<std::uint8_t>(rng());
        }
    }
    return row;
}

void encode(benchmark::State& state, const std::vector<std::uint8_t>& row) {
    std::vector<std::int8_t> runs(row.size());
    std::vector<std::uint8_t> out(2 * row.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(pcl::pack_bits(row.data(), row.size(), runs.data(), out.data()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(row.size()));
}

void encode_row_long_runs_6144_bytes(benchmark::State& state) { encode(state, long_runs_row()); }
void encode_row_literal_6144_bytes(benchmark::State& state) { encode(state, literal_row()); }
void encode_row_mixed_6144_bytes(benchmark::State& state) { encode(state, mixed_row()); }
BENCHMARK(encode_row_long_runs_6144_bytes);
BENCHMARK(encode_row_literal_6144_bytes);
BENCHMARK(encode_row_mixed_6144_bytes);

void pack_row(benchmark::State& state, int index_bits) {
    std::vector<std::uint16_t> indices(2048);
    std::mt19937 rng(3);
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
    for (std::uint32_t i = 0; i < 1000; ++i) colours.push_back(i * 16777u);
    const pcl::DirectColourPacker packer({0, 8, 8, 8, 6144}, colours);
    std::vector<std::uint16_t> indices(2048);
    std::mt19937 rng(4);
    for (auto& v : indices) v = static_cast<std::uint16_t>(rng() % 1000);
    std::vector<std::uint8_t> out(6144);
    for (auto _ : state) {
        benchmark::DoNotOptimize(packer.pack_row(indices.data(), indices.size(), out.data()));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(indices.size()));
}
BENCHMARK(pack_row_2048_direct_pixels_8_8_8);

}  // namespace

BENCHMARK_MAIN();

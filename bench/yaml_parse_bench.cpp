// Parsing speed and tree size of the YAML layer on a configuration-like file of about 20 MB.
#include <benchmark/benchmark.h>

#include "config_generator.h"
#include "yaml/parser.h"

namespace {

void parse_config(benchmark::State& state) {
    const std::string text = generate_config(static_cast<std::size_t>(state.range(0)) << 20);
    std::size_t tree_bytes = 0;
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop's idiom
        state.PauseTiming();
        std::string copy = text;
        yaml::Tree tree;
        state.ResumeTiming();
        const auto error = yaml::parse_text(std::move(copy), tree);
        if (error) state.SkipWithError(yaml::describe(*error).c_str());
        tree_bytes = tree.memory_bytes();
        benchmark::DoNotOptimize(tree.nodes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["input_MB"] = static_cast<double>(text.size()) / (1 << 20);
    state.counters["tree_MB"] = static_cast<double>(tree_bytes) / (1 << 20);
    state.counters["tree_per_input"] = static_cast<double>(tree_bytes) / static_cast<double>(text.size());
}

// From the file's bytes: the UTF-8 check and line-break reading come first, as in the tool.
void read_and_parse_config(benchmark::State& state) {
    const std::string bytes = generate_config(static_cast<std::size_t>(state.range(0)) << 20);
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop's idiom
        state.PauseTiming();
        std::string copy = bytes;
        yaml::Tree tree;
        state.ResumeTiming();
        const auto error = yaml::parse_bytes(std::move(copy), tree);
        if (error) state.SkipWithError(yaml::describe(*error).c_str());
        benchmark::DoNotOptimize(tree.nodes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

}  // namespace

BENCHMARK(parse_config)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(read_and_parse_config)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();

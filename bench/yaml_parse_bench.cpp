// Parsing speed and tree size of the YAML layer on a configuration-like file of about 20 MB and on
// the machine's own YAML files made into one document; where the build found them, the event
// loops of libyaml and libfyaml on the same bytes, as peers to measure against.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "config_generator.h"
#include "parser_peers.h"
#include "real_file_corpus.h"
#include "yaml/parser.h"

namespace {

const std::string& config_text() {
    static const std::string text = generate_config(std::size_t{20} << 20);
    return text;
}

// Each input is made when a benchmark first asks for it, so that a filtered run makes only its own.
const std::string& real_files_text_2_mb() {
    static const std::string text = make_real_file_corpus(std::size_t{2} << 20).text;
    return text;
}

const std::string& real_files_text_20_mb() {
    static const std::string text = make_real_file_corpus(std::size_t{20} << 20).text;
    return text;
}

// 0: the generated configuration; 2 or 20: that many MB of the machine's files.
const std::string& input(std::int64_t which) {
    if (which == 0) return config_text();
    return which == 2 ? real_files_text_2_mb() : real_files_text_20_mb();
}

void set_counters(benchmark::State& state, const std::string& text) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["input_MB"] = static_cast<double>(text.size()) / (1 << 20);
}

void parse_config(benchmark::State& state) {
    const std::string& text = config_text();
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
    set_counters(state, text);
    state.counters["tree_MB"] = static_cast<double>(tree_bytes) / (1 << 20);
    state.counters["tree_per_input"] = static_cast<double>(tree_bytes) / static_cast<double>(text.size());
}

// The parse that the benchmark times, apart from the parses that make the machine's corpus, so
// that callgrind can count it alone (--toggle-collect='*measured_parse*').
[[gnu::noinline]] std::optional<yaml::Error> measured_parse(std::string bytes, yaml::Tree& tree) {
    return yaml::parse_bytes(std::move(bytes), tree);
}

// From the file's bytes: the UTF-8 check and line-break reading come first, as in the tool.
void read_and_parse(benchmark::State& state) {
    const std::string& bytes = input(state.range(0));
    if (bytes.empty()) state.SkipWithError("no YAML file of the machine reads as one block collection");
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop's idiom
        state.PauseTiming();
        std::string copy = bytes;
        yaml::Tree tree;
        state.ResumeTiming();
        const auto error = measured_parse(std::move(copy), tree);
        if (error) state.SkipWithError(yaml::describe(*error).c_str());
        benchmark::DoNotOptimize(tree.nodes.data());
    }
    set_counters(state, bytes);
}

void peer(benchmark::State& state, std::size_t (*events)(const std::string&)) {
    const std::string& bytes = input(state.range(0));
    if (bytes.empty()) state.SkipWithError("no YAML file of the machine reads as one block collection");
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop's idiom
        if (events(bytes) == 0) state.SkipWithError("the peer stopped on an error");
    }
    set_counters(state, bytes);
}

// Each parser on each input: the configuration, and 2 and 20 MB of the machine's files.
void on_every_input(benchmark::internal::Benchmark* runs) {
    runs->ArgName("real_MB")->Arg(0)->Arg(2)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace

BENCHMARK(parse_config)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(read_and_parse)->Apply(on_every_input);
#ifdef HAVE_LIBYAML
BENCHMARK_CAPTURE(peer, libyaml_events, libyaml_events)->Apply(on_every_input);
#endif
#ifdef HAVE_LIBFYAML
BENCHMARK_CAPTURE(peer, libfyaml_events, libfyaml_events)->Apply(on_every_input);
#endif

BENCHMARK_MAIN();

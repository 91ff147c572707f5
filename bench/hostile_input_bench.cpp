// Time and memory on inputs shaped to make a careless reader slow: each shape is run at growing
// sizes and Google Benchmark fits the times to a complexity (BigO, with its RMS error), so a cost
// that grows faster than the input shows as a poor fit to N and a good one to N².
#include <benchmark/benchmark.h>

#include <functional>
#include <string>

#include "carry_over.h"
#include "document/config_document.h"
#include "edit/render.h"
#include "yaml/parser.h"

namespace {

// Repeats `piece(i)` until the text holds at least `bytes`.
std::string repeat(std::size_t bytes, const std::function<std::string(std::size_t)>& piece) {
    std::string text;
    for (std::size_t i = 0; text.size() < bytes; ++i) text += piece(i);
    return text;
}

struct Shape {
    const char* name;
    std::function<std::string(std::size_t bytes)> make;
};

const Shape shapes[] = {
    {"many_keys",
     [](std::size_t n) { return repeat(n, [](std::size_t i) { return "key" + std::to_string(i) + ": value\n"; }); }},
    {"many_keys_in_one_flow_mapping",
     [](std::size_t n) {
         return "{" + repeat(n, [](std::size_t i) { return "k" + std::to_string(i) + ": v, "; }) + "}\n";
     }},
    {"one_long_line", [](std::size_t n) { return "key: " + std::string(n, 'x') + "\n"; }},
    {"one_long_double_quoted_line_with_escapes",
     [](std::size_t n) {
         return "key: \"" + repeat(n, [](std::size_t) { return std::string("ab\\t\\u00e9 "); }) + "\"\n";
     }},
    {"blank_lines_between_two_keys", [](std::size_t n) { return "a: 1\n" + std::string(n, '\n') + "b: 2\n"; }},
    {"blank_lines_inside_a_plain_scalar", [](std::size_t n) { return "a: x\n" + std::string(n, '\n') + "  y\n"; }},
    {"comment_lines",
     [](std::size_t n) { return repeat(n, [](std::size_t) { return std::string("# a comment line\n"); }) + "a: 1\n"; }},
    {"lines_of_a_plain_scalar",
     [](std::size_t n) { return "a: x\n" + repeat(n, [](std::size_t) { return std::string("  more words\n"); }); }},
    {"lines_of_a_block_scalar",
     [](std::size_t n) { return "a: |\n" + repeat(n, [](std::size_t) { return std::string("  a line of text\n"); }); }},
    {"flow_items",
     [](std::size_t n) { return "[" + repeat(n, [](std::size_t) { return std::string("1,"); }) + "]\n"; }},
    // The scanner cannot tell the collection is a key until it reaches the ':' after it: every token
    // in between waits in its queue.
    {"flow_mapping_key_spanning_a_collection",
     [](std::size_t n) { return "{[" + repeat(n, [](std::size_t) { return std::string("1, "); }) + "]: v}\n"; }},
    {"nesting_near_the_depth_bound",
     [](std::size_t n) {
         return repeat(n, [](std::size_t) { return "- " + std::string(900, '[') + std::string(900, ']') + "\n"; });
     }},
    // Aliases that would expand exponentially, over and over: read as references, never expanded.
    {"nested_aliases",
     [](std::size_t n) {
         return repeat(n, [](std::size_t i) {
             const std::string name = "a" + std::to_string(i);
             if (i % 10 == 0) return name + ": &" + name + " [lol]\n";
             const std::string previous = "*a" + std::to_string(i - 1);
             return name + ": &" + name + " [" + previous + ", " + previous + ", " + previous + ", " + previous + "]\n";
         });
     }},
};

void parse_shape(benchmark::State& state, const Shape& shape) {
    const std::string bytes = shape.make(static_cast<std::size_t>(state.range(0)));
    std::size_t tree_bytes = 0;
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop's idiom
        state.PauseTiming();
        std::string copy = bytes;
        yaml::Tree tree;
        state.ResumeTiming();
        if (const auto error = yaml::parse_bytes(std::move(copy), tree))
            state.SkipWithError(yaml::describe(*error).c_str());
        tree_bytes = tree.memory_bytes();
        benchmark::DoNotOptimize(tree.nodes.data());
    }
    state.SetComplexityN(static_cast<std::int64_t>(bytes.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["tree_per_input"] = static_cast<double>(tree_bytes) / static_cast<double>(bytes.size());
}

const std::string carried_sections =
    "login:\n  mfa: {enabled: true}\n  branding: {companyName: Example}\nkerberos: {realm: EXAMPLE}\n"
    "password: {policy: {minLength: 12}}\noauth:\n  client:\n    secret: s3cret\ncors: {allowed: [a, b]}\n";

// The whole run in memory, files aside: both documents read, the rules applied, the text to write
// produced and read back by the check.
void run_carry_over(benchmark::State& state, const std::string& dest_bytes, const std::string& source_bytes) {
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop's idiom
        std::string failure;
        auto dest = read_config_document(dest_bytes, failure);
        const auto source = read_config_document(source_bytes, failure);
        if (!dest || !source) {
            state.SkipWithError(failure.c_str());
            break;
        }
        const EditPlan plan = apply_carry_over_rules(*source, "source.yml", *dest, "dest.yml");
        benchmark::DoNotOptimize(text_to_write(*dest, plan).size());
    }
}

// The whole run on a destination that carries the shape's bulk around the sections.
void carry_over_shape(benchmark::State& state, const Shape& shape) {
    const std::string destination = shape.make(static_cast<std::size_t>(state.range(0)));
    // The shape's text as the value of one key, so that the destination stays a mapping.
    std::string bulk = "bulk:\n";
    std::size_t line_start = 0;
    while (line_start < destination.size()) {
        const std::size_t line_end = destination.find('\n', line_start);
        const std::string_view line = std::string_view(destination).substr(line_start, line_end - line_start);
        bulk += line.empty() ? "\n" : "  " + std::string(line) + "\n";
        line_start = line_end + 1;
    }
    const std::string dest_bytes = bulk + carried_sections;
    const std::string source_bytes = carried_sections + "extra: kept out\n";
    run_carry_over(state, dest_bytes, source_bytes);
    state.SetComplexityN(static_cast<std::int64_t>(dest_bytes.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * dest_bytes.size()));
}

// A carried section whose items each define the same anchor (`- &a x`), carried into a destination
// with an alias of that name or without one: with it every anchor of the section is renamed.
void carry_over_anchor_defined_again(benchmark::State& state, bool destination_alias) {
    const auto items = static_cast<std::size_t>(state.range(0));
    std::string source_bytes = "login:\n  mfa: 1\n  branding: 1\npassword:\n";
    for (std::size_t i = 0; i < items; ++i) source_bytes += "- &a x" + std::to_string(i) + "\n";
    source_bytes += "- *a\n";
    const std::string dest_bytes = std::string("login:\n  mfa: 0\n  branding: 0\nbase: &a 0\npassword: old\n") +
                                   (destination_alias ? "reuse: *a\n" : "");
    run_carry_over(state, dest_bytes, source_bytes);
    state.SetComplexityN(static_cast<std::int64_t>(items));
}

const bool registered = [] {
    for (const Shape& shape : shapes) {
        benchmark::RegisterBenchmark((std::string("parse/") + shape.name).c_str(), parse_shape, shape)
            ->RangeMultiplier(4)
            ->Range(1 << 18, 1 << 24)
            ->Complexity()
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark((std::string("carry_over/") + shape.name).c_str(), carry_over_shape, shape)
            ->RangeMultiplier(4)
            ->Range(1 << 18, 1 << 22)
            ->Complexity()
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    for (const bool alias : {false, true}) {
        benchmark::RegisterBenchmark(alias ? "carry_over/anchor_defined_again_renamed_for_a_destination_alias"
                                           : "carry_over/anchor_defined_again",
                                     carry_over_anchor_defined_again, alias)
            ->Arg(10000)
            ->Arg(20000)
            ->Arg(40000)
            ->Complexity()
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();

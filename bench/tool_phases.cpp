// tool_phases DEST SOURCE OUT: the run of uaa-restore DEST SOURCE, phase by phase, with the time of
// each on standard output; the text is written to OUT rather than over DEST. Under callgrind the
// phases are the functions called here, counted inclusive.
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "carry_over.h"
#include "document/config_document.h"
#include "edit/render.h"
#include "platform/file_io.h"

namespace {

using Clock = std::chrono::steady_clock;

// Holds the start of the phase being timed, shared by phase_done and main.
Clock::time_point phase_start;

void phase_done(const char* name) {
    const Clock::time_point now = Clock::now();
    // Prints the time elapsed since the last phase ended; phase_start is reset after printing, so
    // the printing falls outside the next phase's time.
    std::printf("%-16s %8.1f ms\n", name, std::chrono::duration<double, std::milli>(now - phase_start).count());
    phase_start = Clock::now();
}

// Reads the file and then parses it, reporting each step as a phase; a read failure returns before
// either phase is printed.
std::optional<ConfigDocument> load(const char* path, const char* read_phase, const char* load_phase) {
    std::string bytes;
    std::string failure;
    if (const auto read_failure = read_file_bytes(path, bytes)) {
        std::fprintf(stderr, "%s: %s\n", path, read_failure->c_str());
        return std::nullopt;
    }
    phase_done(read_phase);
    std::optional<ConfigDocument> document = read_config_document(std::move(bytes), failure);
    // A parse that returns no document and no failure text is reported as a null document.
    if (!document) std::fprintf(stderr, "%s: %s\n", path, failure.empty() ? "null document" : failure.c_str());
    phase_done(load_phase);
    return document;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: tool_phases DEST SOURCE OUT\n");
        return 2;
    }
    const Clock::time_point begin = Clock::now();
    phase_start = begin;
    // The source is loaded before the destination, so its phases print first; a failure on either
    // exits with code 1.
    std::optional<ConfigDocument> source = load(argv[2], "read source", "load source");
    if (!source) return 1;
    std::optional<ConfigDocument> dest = load(argv[1], "read dest", "load dest");
    if (!dest) return 1;
    try {
        // The destination's aliases are written out against the source before the rules run; both
        // steps are timed together as the rules phase.
        dest = with_edited_aliases_written_out(std::move(*dest), *source, argv[2]);
        const EditPlan plan = apply_carry_over_rules(*source, argv[2], *dest, argv[1]);
        // The source's tree is moved out and the source dropped before the text is built; that
        // tree is passed to text_to_write.
        yaml::Tree room = std::move(source->tree);
        source.reset();
        phase_done("rules");
        const std::string text = text_to_write(*dest, plan, std::move(room));
        phase_done("text_to_write");
        // The text goes to OUT, leaving DEST as it was.
        if (const auto failure = replace_file_contents(argv[3], text)) {
            std::fprintf(stderr, "%s: %s\n", argv[3], failure->c_str());
            return 1;
        }
        phase_done("save");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    // The total runs from before the first read, so it includes the printing between phases.
    std::printf("%-16s %8.1f ms\n", "total", std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
    return 0;
}

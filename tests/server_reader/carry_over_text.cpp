// carry-over-text [--plain | --faults] FOLDER INPUT...: each input is a destination's bytes, a NUL
// and a source's bytes, as the carry-over fuzzer takes them. Runs the rules on the two and writes
// the text the tool would write to FOLDER/N.yml (N counting the inputs from 0); prints one line for
// each input: "written", or "stopped: " and why no text was written. With --plain, every section
// carried whole into a block mapping is written from its data, as where the check refuses the
// edits' text. With --faults, each operation of the plan in turn is made faulty
// (forced_fault.h) and the text to save written to FOLDER/N-K.yml (K counting the operations),
// with a line "N K KIND written S M" (S sections and M mappings in plain form) or "N K KIND
// stopped: why", after one for the plan as made, "N - none ...", as where the check refuses the
// edits' text with no fault forced; an input the rules refuse prints nothing.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <utility>

#include "carry_over.h"
#include "document/config_document.h"
#include "edit/plain_sections.h"
#include "edit/render.h"
#include "forced_fault.h"
#include "platform/file_io.h"

namespace {

std::string one_line(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return text;
}

enum class Mode : std::uint8_t { edits, plain, faults };

// Each operation of the plan made faulty in turn, and what the text to save comes to.
void with_each_fault(const ConfigDocument& dest, const EditPlan& plan, const std::filesystem::path& out,
                     const std::string& input_number) {
    for (std::size_t k = 0; k < plan.operations.size(); ++k) {
        EditPlan faulty = plan;
        force_edit_fault(faulty, k);
        std::cout << input_number << ' ' << k << ' ' << operation_kind(plan.operations[k].what) << ' ';
        try {
            const TextToSave saved = text_to_save(dest, faulty);
            std::ofstream(out.parent_path() / (input_number + "-" + std::to_string(k) + ".yml"), std::ios::binary)
                << saved.text;
            std::cout << "written " << saved.plain_sections << ' ' << saved.plain_mappings << '\n';
        } catch (const DocumentError& error) {
            std::cout << "stopped: " << one_line(error.what()) << '\n';
        }
    }
}

// Why no text was written, or nothing when it was.
std::string carry_over(const std::string& input, const std::filesystem::path& out, Mode mode) {
    const std::size_t split = input.find('\0');
    if (split == std::string::npos) return "no NUL between the destination and the source";
    std::string failure;
    const auto source = read_config_document(input.substr(split + 1), failure);
    if (!source) return "the source is not loaded: " + (failure.empty() ? "null document" : failure);
    auto dest = read_config_document(input.substr(0, split), failure);
    if (!dest) return "the destination is not loaded: " + (failure.empty() ? "null document" : failure);
    try {
        dest = with_edited_aliases_written_out(std::move(*dest), *source, "source.yml");
        const EditPlan plan = apply_carry_over_rules(*source, "source.yml", *dest, "dest.yml");
        std::string text;
        if (mode == Mode::faults) {
            // First the plan as made: where the check refuses the edits' text with no fault forced.
            std::cout << out.stem().string() << " - none ";
            try {
                const TextToSave saved = text_to_save(*dest, plan);
                std::cout << "written " << saved.plain_sections << ' ' << saved.plain_mappings << '\n';
            } catch (const WriteCheckError& error) {
                std::cout << "stopped: " << one_line(error.what()) << '\n';
                return {};
            }
            with_each_fault(*dest, plan, out, out.stem().string());
            return {};
        }
        if (mode == Mode::edits) {
            text = text_to_save(*dest, plan).text;
        } else {
            // As the run falls back: block scalars kept, else every scalar on one line.
            try {
                text = text_to_write(*dest, with_sections_written_plain(*dest, plan, sections_written_whole(plan)));
            } catch (const WriteCheckError&) {
                text =
                    text_to_write(*dest, with_sections_written_plain(*dest, plan, sections_written_whole(plan), false));
            }
        }
        std::ofstream(out, std::ios::binary) << text;
    } catch (const DocumentError& error) {
        return error.what();
    } catch (const CarryOverError& error) {
        return error.what();
    } catch (const yaml::EditError& error) {
        return error.what();
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view option = argc > 1 ? argv[1] : "";
    const Mode mode = option == "--plain" ? Mode::plain : option == "--faults" ? Mode::faults : Mode::edits;
    const int first = mode == Mode::edits ? 1 : 2;
    if (argc < first + 1) {
        std::cerr << "usage: carry-over-text [--plain | --faults] FOLDER INPUT...\n";
        return 2;
    }
    const std::filesystem::path folder = argv[first];
    for (int i = first + 1; i < argc; ++i) {
        std::string input;
        if (const auto read_failure = read_file_bytes(argv[i], input)) {
            std::cout << "stopped: " << one_line(*read_failure) << '\n';
            continue;
        }
        const std::string why = carry_over(input, folder / (std::to_string(i - first - 1) + ".yml"), mode);
        if (mode != Mode::faults) std::cout << (why.empty() ? "written" : "stopped: " + one_line(why)) << '\n';
    }
    return 0;
}

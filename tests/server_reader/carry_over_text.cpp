// carry-over-text [--plain] FOLDER INPUT...: each input is a destination's bytes, a NUL and a
// source's bytes, as the carry-over fuzzer takes them. Runs the rules on the two and writes the
// text the tool would write to FOLDER/N.yml (N counting the inputs from 0); prints one line for
// each input: "written", or "stopped: " and why no text was written. With --plain, every section
// carried whole into a block mapping is written from its data, as where the check refuses the
// edits' text.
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
#include "platform/file_io.h"

namespace {

std::string one_line(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return text;
}

// Why no text was written, or nothing when it was.
std::string carry_over(const std::string& input, const std::filesystem::path& out, bool plain) {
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
        if (!plain) {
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
    const bool plain = argc > 1 && std::string_view(argv[1]) == "--plain";
    const int first = plain ? 2 : 1;
    if (argc < first + 1) {
        std::cerr << "usage: carry-over-text [--plain] FOLDER INPUT...\n";
        return 2;
    }
    const std::filesystem::path folder = argv[first];
    for (int i = first + 1; i < argc; ++i) {
        std::string input;
        if (const auto read_failure = read_file_bytes(argv[i], input)) {
            std::cout << "stopped: " << one_line(*read_failure) << '\n';
            continue;
        }
        const std::string why = carry_over(input, folder / (std::to_string(i - first - 1) + ".yml"), plain);
        std::cout << (why.empty() ? "written" : "stopped: " + one_line(why)) << '\n';
    }
    return 0;
}

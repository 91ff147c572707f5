// Two documents (destination, then source, split at the first NUL byte, which YAML never holds):
// the rules either stop with an error or give a text that reads back as the intended data, made by
// the edits: a text that passes the check only with sections written from their data ("plain form
// used") is a finding, as a refusal of the check is.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "carry_over.h"
#include "document/config_document.h"
#include "edit/plain_sections.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    if (split == std::string_view::npos) return 0;
    std::string failure;
    const auto source = read_config_document(std::string(input.substr(split + 1)), failure);
    if (!source) return 0;
    auto dest = read_config_document(std::string(input.substr(0, split)), failure);
    if (!dest) return 0;
    try {
        dest = with_edited_aliases_written_out(std::move(*dest), *source, "source.yml");
        const EditPlan plan = apply_carry_over_rules(*source, "source.yml", *dest, "dest.yml");
        if (text_to_save(*dest, plan).plain_form_used()) {
            std::fprintf(stderr, "plain form used: the check before writing refused the edits' text\n");
            __builtin_trap();
        }
    } catch (const WriteCheckError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        __builtin_trap();
    } catch (const DocumentError&) {
    } catch (const CarryOverError&) {
    }
    return 0;
}

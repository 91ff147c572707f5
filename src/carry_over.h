// The six carry-over rules: which sections of the destination are replaced from the source, added
// to it or removed from it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "document/config_document.h"
#include "edit/edit_plan.h"

// A document lacks a section a rule needs, or holds a value of the wrong shape: stops the run.
class CarryOverError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The source's top-level mapping holds `oauth`, whose value holds `client`, whose value holds
// `secret` (a null `secret` counts).
bool check_oauth_client_secret_section(const ConfigDocument& source_file_data);

// The destination with each mapping the rules change that it writes as an alias of a mapping
// (`login: *base`; `oauth`, `client` where the source has a secret) written out as a copy of that
// mapping, so that the mapping and its other aliases keep their data. Throws DocumentError where
// such a copy cannot be written soundly, and CarryOverError where the source lacks what the first
// rule looks up first.
ConfigDocument with_edited_aliases_written_out(ConfigDocument dest_file_data, const ConfigDocument& source_file_data,
                                               const std::filesystem::path& source_uaa_file);

// The rules applied in order to the destination, as a plan of its changes. Throws CarryOverError
// naming the file, the key path and the line where a rule stopped. The plan holds all it needs of
// the source: the source may go before the destination is written.
EditPlan apply_carry_over_rules(const ConfigDocument& source_file_data, const std::filesystem::path& source_uaa_file,
                                const ConfigDocument& dest_file_data, const std::filesystem::path& dest_uaa_file);

// The text to be written, and how many carried sections in it were written from their data
// rather than from the source's text.
struct TextToSave {
    std::string text;
    std::size_t plain_sections = 0;
};

// The plan's text (text_to_write). Where the check before writing refuses it, the sections carried
// whole into block mappings are written from their data instead (edit/plain_sections.h): one
// alone, else as few of them as pass the check, each tried without the others; the text is given
// only once it passes. Else the check's refusal is thrown, as text_to_write throws it.
TextToSave text_to_save(const ConfigDocument& dest_file_data, const EditPlan& plan, yaml::Tree room = {});

// Carried sections written from their data (yaml/data_writer.h) rather than from the source's
// text: where the text the edits make does not read back as the data the rules give, the restore
// still writes the section, with its quoting and styles, its comments and line layout lost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "document/config_document.h"
#include "edit/edit_plan.h"

// The plan's sections that a change of their own carries whole into a block mapping: those that can
// be written from their data.
std::vector<std::uint32_t> sections_written_whole(const EditPlan& plan);

// The plan with each of `sections` written from its data, at the step of the destination's mapping
// it goes into and the depth it stands at, its anchors named apart from every name of the
// destination, its tags in the form no `%TAG` directive of the destination changes; with
// `block_scalars` false, every scalar on one line (blank lines of spaces after a block scalar could
// read as its content). Throws yaml::EditError where the data cannot be written so (collections
// nested past the server's bound).
EditPlan with_sections_written_plain(const ConfigDocument& dest, EditPlan plan,
                                     const std::vector<std::uint32_t>& sections, bool block_scalars = true);

// The operation that carries `section` whole written as `text` instead, with no block scalar's
// tail to see to.
void rewrite_section(EditPlan& plan, std::uint32_t section, std::string text);

// The text to be written, and how many carried sections, and how many changed mappings, in it were
// written from their data rather than from the source's text and the edits.
struct TextToSave {
    std::string text;
    std::size_t plain_sections = 0;
    std::size_t plain_mappings = 0;
    bool plain_form_used() const { return plain_sections + plain_mappings > 0; }
};

// The plan's text (text_to_write). Where the check before writing refuses it, the sections carried
// whole into block mappings are written from their data instead (with_sections_written_plain): one
// alone, else as few of them as pass the check, each tried without the others. Where none of that
// passes, the changed mappings are written again from the entries they are to hold
// (with_mappings_written_plain, plain_mappings.h), one alone or as few as pass. The text is given
// only once it passes; else the check's refusal is thrown, as text_to_write throws it.
TextToSave text_to_save(const ConfigDocument& dest_file_data, const EditPlan& plan, yaml::Tree room = {});

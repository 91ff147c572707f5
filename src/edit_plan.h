// Planning the edits of the mapping operations: what setting or deleting a key changes in the
// destination's text, and what the text to be written needs besides (the commas of flow mappings,
// copies of aliases whose anchors go, the neighbours of block scalars, removals at the file's start).
#pragma once

#include <string_view>
#include <vector>

#include "config_document.h"

// The edits that give `key` (`existing`, or a new entry) in `mapping` the value of `source_entry`,
// an entry of `source_mapping`. Throws DocumentError or yaml::EditError where that cannot be done
// soundly.
void plan_set(ConfigDocument& dest, yaml::NodeId mapping, const yaml::MappingEntry* existing,
              const ConfigDocument& source, yaml::NodeId source_mapping, const yaml::MappingEntry& source_entry);

// The edits that remove `existing`, the entry of `key` in `mapping`. Throws DocumentError where that
// cannot be done soundly.
void plan_delete(ConfigDocument& dest, yaml::NodeId mapping, const yaml::MappingEntry& existing, std::string_view key);

// Every edit that makes the document's text the text to be written, but for its last line break
// and its start marker. Throws DocumentError or yaml::EditError where they cannot be made soundly.
std::vector<yaml::TextEdit> edits_to_write(const ConfigDocument& data);

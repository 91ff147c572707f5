// The text to be written: the plan's edits made, with a start marker and a final line break, within
// what the server's reader takes, and read back before it may be written.
#pragma once

#include <string>

#include "document/config_document.h"
#include "edit/edit_plan.h"
#include "yaml/node_tree.h"

// The text save_yaml_file writes, line endings aside. Throws WriteCheckError when it does not read
// back as the data the plan gives the destination, DocumentError when the edits cannot be made
// soundly. `room` is a tree no longer needed, whose memory the text and its reading back take over
// rather than taking more.
std::string text_to_write(const ConfigDocument& dest, const EditPlan& plan, yaml::Tree room = {});

// The destination with `alias`, which names a mapping, written out as a copy of that mapping
// without its anchor: the rules may then change the copy and leave the mapping, and every other
// alias of it, as they were. The copy is the mapping's own lines where both stand in block style,
// else its flow form. Throws DocumentError where the text would not read back as the destination
// did, or would grow past what the server's reader takes.
ConfigDocument with_alias_written_out(const ConfigDocument& dest, yaml::NodeId alias);

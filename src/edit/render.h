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

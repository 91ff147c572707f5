// The check before writing: the text about to be written must read back as the changed document.
#pragma once

#include <string>

#include "document/config_document.h"
#include "edit/edit_plan.h"

// Parses `text` and compares its first document, as data, with what `dest` is to hold once `plan`
// is made: kinds, keys in order, scalar values with their tag and plain-or-quoted style, aliases by
// the node they name. Empty when they agree; otherwise where they first differ. `text` is lent to
// the parser and given back as it was. The text is read into `written`, a tree no longer needed,
// whose memory it takes over. Throws DocumentError when the text reads back but holds what the
// server's reader refuses and the destination did not hold: more aliases of collections than it
// takes, or a tag it builds no data of. The data carried, not an edit of ours, is past its bounds.
std::string difference_from_expected(std::string& text, const ConfigDocument& dest, const EditPlan& plan,
                                     yaml::Tree written = {});

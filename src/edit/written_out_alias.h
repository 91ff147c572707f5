// Before the rules run: an alias on the path of a mapping they change, written out as a copy of
// the mapping it names, so that the rules change the copy and leave the mapping as it was.
#pragma once

#include "document/config_document.h"
#include "yaml/node_tree.h"

// The destination with `alias`, which names a mapping, written out as a copy of that mapping
// without its anchor: the rules may then change the copy and leave the mapping, and every other
// alias of it, as they were. The copy is the mapping's own lines where both stand in block style,
// else its flow form. Throws DocumentError where the text would not read back as the destination
// did, or would grow past what the server's reader takes.
ConfigDocument with_alias_written_out(const ConfigDocument& dest, yaml::NodeId alias);

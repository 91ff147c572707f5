// A carried section as data of its own: its key and value copied out of the source's tree, so that
// the source may go once the rules have run.
#pragma once

#include "yaml/node_tree.h"

// The key and value of a source entry, with all they hold and the nodes their aliases name, each
// once: values, tags and anchors, without positions. The check before writing compares the
// written text with it.
struct CarriedSection {
    yaml::Tree data;
    yaml::NodeId key = yaml::no_node;
    yaml::NodeId value = yaml::no_node;
};

// The section that `entry` of `source` is, as data of its own.
CarriedSection take_section(const yaml::Tree& source, const yaml::MappingEntry& entry);

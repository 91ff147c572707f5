// Text of the source made ready to stand in the destination.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "config_document.h"
#include "yaml/flow_writer.h"

// Text of the source, [begin, end), made ready to stand in the destination: an alias whose anchor
// lies outside the range becomes, the first time, a copy of the anchored node (with its anchor);
// anchors whose names the destination already uses are renamed, with their aliases; where either
// document declares tag handles of its own, tags are written in the form no handle can change.
// The range holds whole nodes (an entry, a value), which go where `depth` collections of the
// destination hold them.
class CarriedText {
public:
    CarriedText(ConfigDocument& dest, const ConfigDocument& source, std::uint32_t begin, std::uint32_t end,
                std::size_t depth);

    // The range's text with aliases, anchors and tags seen to. Throws DocumentError where that
    // would make an implicit key too long, or nest collections deeper than a reader takes.
    std::string text();

    // The node (inside the range) in flow form, with aliases, anchors and tags seen to.
    std::string flow(yaml::NodeId node);

private:
    yaml::NodeId first_node_in_range() const;
    bool inside(yaml::NodeId node) const;
    // The node in flow form at a place `depth` collections hold, `node` an alias or a node of the range.
    std::string flow_at(yaml::NodeId node, std::size_t depth);
    yaml::AliasWriting write_alias(yaml::NodeId alias, yaml::NodeId copying);
    std::string write_tag(yaml::NodeId node) const;
    // The name the anchor of `node` takes in the destination.
    std::string name_anchor(yaml::NodeId node);

    ConfigDocument& dest_;
    const yaml::Tree& source_;
    std::uint32_t begin_;
    std::uint32_t end_;
    std::size_t depth_;
    bool tags_as_written_;
    std::unordered_set<yaml::NodeId> copied_;
    std::unordered_map<yaml::NodeId, std::string> names_;
};

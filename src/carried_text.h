// Text of the source made ready to stand in the destination.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "config_document.h"
#include "yaml/flow_writer.h"

// Every anchor name the written text will hold: the destination's, gathered when a carried section
// first needs a name, and those the carried sections bring.
class AnchorNames {
public:
    // `name`, or where the text holds it already `name_2`, `name_3`...: held from then on.
    std::string take(const yaml::Tree& dest, std::string_view name);

private:
    std::optional<std::set<std::string>> names_;
};

// Where carried text goes: the destination's tree, the anchor names its text will hold, and the
// number of its collections that hold the place.
struct Destination {
    const yaml::Tree& tree;
    AnchorNames& anchor_names;
    std::size_t depth;
};

// Text of the source, [begin, end), made ready to stand in the destination: an alias whose anchor
// lies outside the range becomes, the first time, a copy of the anchored node (with its anchor);
// anchors whose names the destination already uses are renamed, with their aliases; where either
// document declares tag handles of its own, tags are written in the form no handle can change.
// The range holds whole nodes (an entry, a value).
class CarriedText {
public:
    CarriedText(const Destination& to, const yaml::Tree& source, std::uint32_t begin, std::uint32_t end);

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

    const yaml::Tree& dest_;
    AnchorNames& anchor_names_;
    const yaml::Tree& source_;
    std::uint32_t begin_;
    std::uint32_t end_;
    std::size_t depth_;
    bool tags_as_written_;
    std::unordered_set<yaml::NodeId> copied_;
    std::unordered_map<yaml::NodeId, std::string> names_;
};

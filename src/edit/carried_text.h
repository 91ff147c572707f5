// Text of the source made ready to stand in the destination.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "document/config_document.h"
#include "yaml/flow_writer.h"

// The names the destination's anchors and aliases use, gathered when a carried section first
// needs them, and the next number to try for each name a carried anchor is renamed from.
class AnchorNames {
public:
    // Whether an alias of the destination names `name`: a carried anchor of that name, standing
    // before the alias, would take it over.
    bool named_by_alias(const yaml::Tree& dest, std::string_view name);
    // `name_2`, `name_3`...: the first from the number last found for `name` that neither the
    // destination's anchors nor `in_source` hold.
    std::string renamed(const yaml::Tree& dest, std::string_view name,
                        const std::unordered_set<std::string>& in_source);

private:
    void gather(const yaml::Tree& dest);

    std::optional<std::unordered_set<std::string>> anchors_;
    std::unordered_set<std::string> aliased_;
    std::unordered_map<std::string, std::size_t> next_;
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
// anchors whose names an alias of the destination uses are renamed, with their aliases, to a name
// neither document holds (one name for all anchors of a name: the text keeps the source's order,
// so each alias still names the latest); anchors of other names keep them; where either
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
    const std::string& name_anchor(yaml::NodeId node);

    const yaml::Tree& dest_;
    AnchorNames& anchor_names_;
    const yaml::Tree& source_;
    std::uint32_t begin_;
    std::uint32_t end_;
    std::size_t depth_;
    bool tags_as_written_;
    std::unordered_set<yaml::NodeId> copied_;
    std::unordered_map<std::string, std::string> names_;  // by the source's name
    std::optional<std::unordered_set<std::string>> source_names_;  // gathered for the first rename
};

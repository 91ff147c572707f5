// Text of the source made ready to stand in the destination.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "config_document.h"

// Text of the source, [begin, end), made ready to stand in the destination: an alias whose anchor
// lies outside the range becomes, the first time, a copy of the anchored node (with its anchor);
// anchors whose names the destination already uses are renamed, with their aliases; where either
// document declares tag handles of its own, tags are written in the form no handle can change.
class CarriedText {
public:
    CarriedText(ConfigDocument& dest, const ConfigDocument& source, std::uint32_t begin, std::uint32_t end);

    // The range's text with aliases, anchors and tags seen to. Throws where that would make an
    // implicit key too long.
    std::string text();

    // The node (inside the range) in flow form, with aliases, anchors and tags seen to.
    std::string flow(yaml::NodeId node);

private:
    yaml::NodeId first_node_in_range() const;
    bool inside(yaml::NodeId node) const;
    std::string write_alias(yaml::NodeId alias);
    std::string write_tag(yaml::NodeId node) const;
    // The name the anchor of `node` takes in the destination.
    std::string name_anchor(yaml::NodeId node);

    static constexpr int max_nested_copies = 100;

    ConfigDocument& dest_;
    const yaml::Tree& source_;
    std::uint32_t begin_;
    std::uint32_t end_;
    bool tags_as_written_;
    int copies_open_ = 0;
    std::unordered_set<yaml::NodeId> copied_;
    std::unordered_map<yaml::NodeId, std::string> names_;
};

#include "edit/carried_text.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "yaml/block_scalar_ends.h"
#include "yaml/flow_writer.h"
#include "yaml/implicit_keys.h"
#include "yaml/written_forms.h"

using yaml::NodeId;
using yaml::NodeKind;
using yaml::Tree;

namespace {

// Stops the run: the collection the error names would nest deeper than the text may be read.
[[noreturn]] void too_deep(const Tree& source, const yaml::NestingError& error) {
    const std::string levels = " would nest deeper than the " + std::to_string(server_deepest_nesting) +
                               " levels of collections the server's reader takes";
    if (error.alias == yaml::no_node) {
        throw DocumentError("in the destination, the collection at " +
                            place_of(source, source.node(error.collection).begin) + " of the source" + levels);
    }
    throw DocumentError("the alias at " + place_of(source, source.node(error.alias).begin) +
                        " of the source would be written as a copy of the node it names, and there the collection at " +
                        place_of(source, source.node(error.collection).begin) + levels);
}

}  // namespace

void AnchorNames::gather(const Tree& dest) {
    if (anchors_) return;
    anchors_.emplace();
    for (const yaml::NodeProperties& p : dest.properties) {
        if (p.anchor_length > 0) anchors_->emplace(dest.text.substr(p.anchor_begin, p.anchor_length));
    }
    for (NodeId id = 0; id < dest.nodes.size(); ++id) {
        if (dest.node(id).kind == NodeKind::alias) aliased_.emplace(dest.anchor(dest.alias_target(id)));
    }
}

bool AnchorNames::named_by_alias(const Tree& dest, std::string_view name) {
    gather(dest);
    return aliased_.count(std::string(name)) != 0;
}

std::string AnchorNames::renamed(const Tree& dest, std::string_view name,
                                 const std::unordered_set<std::string>& in_source) {
    gather(dest);
    // Kept from one rename to the next: a name renamed again and again is not tried from 2 each time.
    std::size_t& n = next_.try_emplace(std::string(name), 2).first->second;
    for (;; ++n) {
        std::string chosen = std::string(name) + "_" + std::to_string(n);
        if (!anchors_->count(chosen) && !in_source.count(chosen)) return chosen;
    }
}

CarriedText::CarriedText(const Destination& to, const Tree& source, std::uint32_t begin, std::uint32_t end)
    : dest_(to.tree),
      anchor_names_(to.anchor_names),
      source_(source),
      begin_(begin),
      end_(end),
      depth_(to.depth),
      tags_as_written_(!to.tree.documents.front().declares_tags && !source.documents.front().declares_tags) {}

std::string CarriedText::text() {
    std::vector<yaml::TextEdit> edits;
    const Tree& tree = source_;
    // The ends of the range's collections that hold the node at hand: with depth_, the collections
    // that will hold it in the destination.
    std::vector<std::uint32_t> open;
    for (NodeId id = first_node_in_range(); id < tree.nodes.size() && tree.node(id).begin < end_; ++id) {
        const yaml::Node& n = tree.node(id);
        while (!open.empty() && (n.begin >= open.back() || n.end > open.back())) open.pop_back();
        if (n.kind == NodeKind::alias) {
            // Most aliases stay as they are written: they take no edit, which a section of many would fill memory with.
            std::string written = flow_at(id, depth_ + open.size());
            if (written != tree.node_text(id)) edits.push_back({n.begin - begin_, n.end - begin_, std::move(written)});
            continue;
        }
        if (n.kind == NodeKind::mapping || n.kind == NodeKind::sequence) {
            if (open.size() + 1 > server_levels_below(depth_)) too_deep(tree, yaml::NestingError(id, yaml::no_node));
            open.push_back(n.end);
        }
        const yaml::NodeProperties* p = tree.properties_of(id);
        if (p == nullptr) continue;
        if (p->anchor_length > 0) {
            const std::string name = name_anchor(id);
            if (name != tree.anchor(id))
                edits.push_back({p->anchor_begin - begin_, p->anchor_begin + p->anchor_length - begin_, name});
        }
        if (p->tag_length > 0 && !tags_as_written_) {
            const yaml::TextSpan tag = yaml::written_tag_span(tree, id);
            edits.push_back({tag.begin - begin_, tag.end - begin_, yaml::tag_under_any_directives(tree, id)});
        }
    }
    // A line break will follow the carried text: a block scalar that ended the source without
    // one is given the strip indicator, so that the break stays out of its value, and a kept
    // one loses an empty last line, which would keep that break.
    const yaml::FinalLineBreakFixes text_end = yaml::final_line_break_fixes(tree);
    if (text_end.strip && inside(text_end.open_scalar)) {
        const yaml::TextEdit& strip = *text_end.strip;
        edits.push_back({strip.begin - begin_, strip.end - begin_, strip.replacement});
    }
    if (const auto& empty_line = text_end.empty_line;
        empty_line && empty_line->begin >= begin_ && empty_line->end <= end_) {
        edits.push_back({empty_line->begin - begin_, empty_line->end - begin_, ""});
    }
    if (const auto key = yaml::key_made_too_long(tree, begin_, end_, edits)) {
        throw DocumentError(
            "the key at line " + line_of(tree, tree.node(*key).begin) + " of the source would grow past the " +
            "1024 characters an implicit key may hold, with its aliases copied or its tags written out in full");
    }
    return yaml::apply_edits(std::string_view(tree.text).substr(begin_, end_ - begin_), std::move(edits));
}

std::string CarriedText::flow(NodeId node) { return flow_at(node, depth_); }

std::string CarriedText::flow_at(NodeId node, std::size_t depth) {
    try {
        return yaml::flow_text(source_, node, server_levels_below(depth),
                               {[this](NodeId alias, NodeId copying) { return write_alias(alias, copying); },
                                [this](NodeId anchored) { return name_anchor(anchored); },
                                [this](NodeId tagged) { return write_tag(tagged); }});
    } catch (const yaml::NestingError& error) {
        too_deep(source_, error);
    }
}

NodeId CarriedText::first_node_in_range() const {
    const auto found = std::lower_bound(source_.nodes.begin(), source_.nodes.end(), begin_,
                                        [](const yaml::NodeSpan& n, std::uint32_t offset) { return n.begin < offset; });
    return static_cast<NodeId>(found - source_.nodes.begin());
}

bool CarriedText::inside(NodeId node) const {
    return source_.node(node).begin >= begin_ && source_.node(node).end <= end_;
}

yaml::AliasWriting CarriedText::write_alias(NodeId alias, NodeId copying) {
    const NodeId target = source_.alias_target(alias);
    // An anchor that the copy at hand holds, or the range, stays an alias; one outside them is
    // copied, the first time, and the copy carries the anchor.
    const bool in_copy = copying != yaml::no_node && source_.node(target).begin >= source_.node(copying).begin &&
                         source_.node(target).end <= source_.node(copying).end;
    if (in_copy || inside(target) || copied_.count(target)) return {"*" + name_anchor(target)};
    copied_.insert(target);
    return {"", target};
}

std::string CarriedText::write_tag(NodeId node) const {
    return tags_as_written_ ? std::string() : yaml::tag_under_any_directives(source_, node);
}

const std::string& CarriedText::name_anchor(NodeId node) {
    const std::string_view name = source_.anchor(node);
    const auto [known, fresh] = names_.try_emplace(std::string(name));
    if (!fresh) return known->second;
    if (!anchor_names_.named_by_alias(dest_, name)) {
        known->second = name;
        return known->second;
    }
    if (!source_names_) {
        source_names_.emplace();
        for (const yaml::NodeProperties& p : source_.properties) {
            if (p.anchor_length > 0) source_names_->emplace(source_.text.substr(p.anchor_begin, p.anchor_length));
        }
    }
    known->second = anchor_names_.renamed(dest_, name, *source_names_);
    return known->second;
}

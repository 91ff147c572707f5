// tree-digest < FILE-NAMES: for each file named on a line of standard input, a digest of the whole
// tree the YAML layer makes of it, as YAML 1.2 reads it and as the server's YAML 1.1 reader does,
// a digest of what the layer writes from the server's tree, then the name. Two builds that print
// the same lines read those files into the same trees, and write the same from them: the check for
// a change meant only to make reading faster or smaller, or to reshape the layer's code.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "document/config_document.h"
#include "yaml/flow_writer.h"
#include "yaml/layout.h"
#include "yaml/line_moves.h"
#include "yaml/parser.h"

namespace {

// FNV-1a: a change in any byte shows.
class Digest {
public:
    void add(std::string_view bytes) {
        for (const char c : bytes) {
            value_ = (value_ ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
        }
        add_number(bytes.size());
    }
    void add_number(std::uint64_t number) {
        for (int i = 0; i < 8; ++i) {
            value_ = (value_ ^ ((number >> (8 * i)) & 0xFF)) * 1099511628211ULL;
        }
    }
    std::uint64_t value() const { return value_; }

private:
    std::uint64_t value_ = 14695981039346656037ULL;
};

// Everything a reader of the tree can see: each node's place, shape, indentation, value or
// children, tag and anchor; entries, items, properties and documents; or the error and its place.
// The arena's own order is left out, being no part of what the tree says.
std::uint64_t tree_digest(const std::string& bytes, const yaml::ParseOptions& options) {
    Digest digest;
    yaml::Tree tree;
    if (const auto error = yaml::parse_bytes(bytes, tree, options)) {
        digest.add_number(error->line);
        digest.add_number(error->column);
        digest.add(error->message);
        return digest.value();
    }
    for (yaml::NodeId id = 0; id < tree.nodes.size(); ++id) {
        const yaml::Node n = tree.node(id);
        for (const std::uint64_t field :
             {std::uint64_t{n.begin}, std::uint64_t{n.end}, std::uint64_t(n.kind), std::uint64_t(n.style),
              std::uint64_t{n.flags}, std::uint64_t{tree.indent(id)}, std::uint64_t{n.count}}) {
            digest.add_number(field);
        }
        if (n.kind == yaml::NodeKind::scalar) {
            digest.add(tree.scalar_value(id));
        } else {
            digest.add_number(n.first);
        }
        digest.add(tree.tag(id));
        digest.add(tree.anchor(id));
    }
    for (const yaml::MappingEntry& entry : tree.entries) {
        for (const std::uint64_t field : {entry.key, entry.value, entry.begin, entry.end}) digest.add_number(field);
    }
    for (const yaml::NodeId item : tree.items) digest.add_number(item);
    for (const yaml::NodeProperties& p : tree.properties) {
        for (const std::uint64_t field : {p.node, p.content_begin, p.anchor_begin, p.anchor_length})
            digest.add_number(field);
    }
    for (const yaml::Document& document : tree.documents) {
        for (const std::uint64_t field :
             {std::uint64_t{document.root}, std::uint64_t{document.begin}, std::uint64_t{document.end},
              std::uint64_t{document.explicit_start}, std::uint64_t{document.explicit_end},
              std::uint64_t{document.declares_tags}}) {
            digest.add_number(field);
        }
    }
    return digest.value();
}

// What the layer writes from the tree: each document in flow form (its aliases as written), and
// the moves of each entry of a block mapping at a document's root to key column 0 at steps of 2
// and 4 columns; or the reason it cannot.
std::uint64_t writing_digest(const std::string& bytes, const yaml::ParseOptions& options) {
    Digest digest;
    yaml::Tree tree;
    if (yaml::parse_bytes(bytes, tree, options)) return digest.value();
    const yaml::FlowWriters writers{
        [&](yaml::NodeId alias, yaml::NodeId) { return yaml::AliasWriting{"*" + std::string(tree.alias_name(alias))}; },
        [](yaml::NodeId) { return std::string(); }, [](yaml::NodeId) { return std::string(); }};
    for (const yaml::Document& document : tree.documents) {
        try {
            digest.add(yaml::flow_text(tree, document.root, yaml::max_nesting_depth, writers));
        } catch (const yaml::EditError& error) {
            digest.add(error.what());
        }
        const yaml::Node& root = tree.node(document.root);
        if (root.kind != yaml::NodeKind::mapping || root.style != yaml::NodeStyle::block) continue;
        const auto entries = tree.mapping_entries(document.root);
        for (std::size_t index = 0; index < entries.size(); ++index) {
            const auto layout = yaml::entry_layout(tree, document.root, index);
            if (!layout) continue;
            for (const std::uint32_t step : {2U, 4U}) {
                const auto moves =
                    yaml::moves_to_step(tree, entries[index], layout->lines_begin, layout->lines_end, {0, step});
                digest.add_number(moves ? moves->columns.size() : 0);
                if (moves) {
                    for (const std::ptrdiff_t columns : moves->columns) digest.add_number(std::uint64_t(columns));
                }
            }
        }
    }
    return digest.value();
}

}  // namespace

int main(int argc, char** /*argv*/) {
    if (argc != 1) {
        std::cerr << "usage: tree-digest < FILE-NAMES\n";
        return 2;
    }
    yaml::ParseOptions yaml_1_2;
    yaml::ParseOptions server;
    server.yaml_1_1 = server_readings;
    std::string name;
    while (std::getline(std::cin, name)) {
        std::ifstream in(name, std::ios::binary);
        if (!in) {
            std::perror(name.c_str());
            return 1;
        }
        std::ostringstream bytes;
        bytes << in.rdbuf();
        std::printf("%016llx %016llx %016llx %s\n", static_cast<unsigned long long>(tree_digest(bytes.str(), yaml_1_2)),
                    static_cast<unsigned long long>(tree_digest(bytes.str(), server)),
                    static_cast<unsigned long long>(writing_digest(bytes.str(), server)), name.c_str());
    }
    return 0;
}

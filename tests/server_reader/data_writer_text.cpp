// data-writer-text FOLDER FILE...: writes the data of each file's first document anew, in the
// forms scripts/data_writer_check.py has the server's reader judge, to FOLDER/N.FORM.yml (N
// counting the files from 0): `document`, the root as a document at a step of 2; `nested`, the
// root as the value of `outer` › `inner` at a step of 4; `sections`, where the root is a mapping,
// each of its entries taken out as a carried section (data without positions) and written as an
// entry at a step of 3. Prints one line for each file: "written", or "refused: " and why.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "document/config_document.h"
#include "edit/carried_section.h"
#include "platform/file_io.h"
#include "yaml/data_writer.h"
#include "yaml/parser.h"
#include "yaml/scalar_meaning.h"

namespace {

std::string one_line(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return text;
}

bool is_merge_key(const yaml::Tree& tree, yaml::NodeId key) {
    const yaml::NodeId scalar = yaml::resolve_alias(tree, key);
    return tree.node(scalar).kind == yaml::NodeKind::scalar &&
           yaml::scalar_type(tree, scalar, yaml::Schema::yaml_1_1) == yaml::merge_tag;
}

bool has_merge_key(const yaml::Tree& tree, yaml::NodeId mapping) {
    const auto entries = tree.mapping_entries(mapping);
    return std::any_of(entries.begin(), entries.end(),
                       [&](const yaml::MappingEntry& e) { return is_merge_key(tree, e.key); });
}

// Whether a merge key of the data merges a mapping that has merge keys of its own: the server reads
// such a mapping, written out as a copy, otherwise than the one it built where it first stood.
bool merges_nested_merges(const yaml::Tree& tree) {
    for (yaml::NodeId id = 0; id < tree.nodes.size(); ++id) {
        if (tree.node(id).kind != yaml::NodeKind::mapping) continue;
        for (const yaml::MappingEntry& entry : tree.mapping_entries(id)) {
            if (!is_merge_key(tree, entry.key)) continue;
            const yaml::NodeId value = yaml::resolve_alias(tree, entry.value);
            std::vector<yaml::NodeId> merged{value};
            if (tree.node(value).kind == yaml::NodeKind::sequence) {
                merged.clear();
                for (const yaml::NodeId item : tree.sequence_items(value))
                    merged.push_back(yaml::resolve_alias(tree, item));
            }
            for (const yaml::NodeId m : merged) {
                if (tree.node(m).kind == yaml::NodeKind::mapping && has_merge_key(tree, m)) return true;
            }
        }
    }
    return false;
}

// Writes one form, unless the data would nest deeper there than the server reads: gives whether it did.
template <class Write>
bool write_form(const std::filesystem::path& path, Write write) {
    try {
        const std::string text = write();
        std::ofstream(path, std::ios::binary) << text;
        return true;
    } catch (const yaml::NestingError&) {
        return false;
    }
}

// Why the document form was not written, or nothing when it was; "unread: " where the YAML layer
// does not read the file.
std::string write_forms(const std::filesystem::path& input, const std::filesystem::path& folder, const std::string& n) {
    std::string bytes;
    if (const auto failure = read_file_bytes(input, bytes)) return "unread: " + *failure;
    yaml::Tree tree;
    yaml::ParseOptions options;
    options.first_document_only = true;
    options.yaml_1_1 = server_readings;
    if (const auto error = yaml::parse_bytes(std::move(bytes), tree, options))
        return "unread: " + yaml::describe(*error);
    if (tree.documents.empty()) return "unread: no document";
    const yaml::NodeId root = tree.documents.front().root;
    try {
        yaml::DataWriting document;
        document.levels_left = server_deepest_nesting;
        if (!write_form(folder / (n + ".document.yml"), [&] { return yaml::document_data_text(tree, root, document); }))
            return "refused: too deep";
        yaml::DataWriting nested;
        nested.step = 4;
        nested.levels_left = server_levels_below(2);
        write_form(folder / (n + ".nested.yml"),
                   [&] { return "---\nouter:\n    inner:" + yaml::value_data_text(tree, root, 4, nested) + "\n"; });
        // The server reads a root with merge keys as other entries than it holds: its sections are not compared.
        if (tree.node(root).kind != yaml::NodeKind::mapping || has_merge_key(tree, root)) return {};
        yaml::DataWriting entries;
        entries.step = 3;
        entries.levels_left = server_levels_below(1);
        const auto root_entries = tree.mapping_entries(root);
        for (std::size_t k = 0; k < root_entries.size(); ++k) {
            const CarriedSection section = take_section(tree, root_entries[k]);
            if (merges_nested_merges(section.data)) continue;
            write_form(folder / (n + ".section-" + std::to_string(k) + ".yml"), [&] {
                return "---\n" + yaml::entry_data_text(section.data, section.key, section.value, 0, entries) + "\n";
            });
        }
    } catch (const yaml::EditError& error) {
        return "refused: " + std::string(error.what());
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: data-writer-text FOLDER FILE...\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string why = write_forms(argv[i], folder, std::to_string(i - 2));
        std::cout << (why.empty() ? "written" : one_line(why)) << '\n';
    }
    return 0;
}

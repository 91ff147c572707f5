#include "document/config_document.h"

#include <algorithm>
#include <array>

#include "document/duplicate_keys.h"
#include "platform/console_output.h"
#include "platform/file_io.h"
#include "yaml/input_text.h"
#include "yaml/parser.h"
#include "yaml/scalar_meaning.h"

namespace fs = std::filesystem;
using yaml::MappingEntry;
using yaml::NodeId;
using yaml::NodeKind;
using yaml::Tree;

namespace {

bool is_null_document(const Tree& tree, NodeId root) {
    return tree.node(root).kind == NodeKind::scalar &&
           yaml::scalar_meaning(tree, root, yaml::Schema::yaml_1_2_core).type == yaml::null_tag;
}

void print_load_failure(const fs::path& file_name, const std::string& description) {
    print_line("Error loading " + display_path(file_name) + " : " + description);
}

// Only blank lines and comments follow `from`: no later document for the server's reader to read.
bool nothing_but_comments_after(std::string_view text, std::size_t from) {
    bool in_comment = false;
    for (std::size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            in_comment = false;
        } else if (c == '#') {
            in_comment = true;
        } else if (!in_comment && c != ' ' && c != '\t') {
            return false;
        }
    }
    return true;
}

// Why the server's reader would refuse a document after the first of `tree`'s text, read with the
// first only: a syntax error or a duplicate key; nothing where no document follows the first.
std::optional<std::string> later_documents_failure(const Tree& tree) {
    if (tree.documents.empty() || nothing_but_comments_after(tree.text, tree.documents.front().end)) {
        return std::nullopt;
    }
    Tree whole;
    yaml::ParseOptions options;
    options.yaml_1_1 = server_readings;
    if (const auto error = yaml::parse_text(tree.text, whole, options)) return yaml::describe(*error);
    if (const auto duplicate = find_duplicate_key(whole)) return yaml::describe(*duplicate);
    for (std::size_t later = 1; later < whole.documents.size(); ++later) {
        if (const auto merge = MergeReadings().read(whole, whole.documents[later].root)) return yaml::describe(*merge);
    }
    return std::nullopt;
}

}  // namespace

std::optional<yaml::Error> unconstructed_tag(const Tree& tree) {
    static constexpr std::array<std::string_view, 13> constructed = {
        "!",  // the non-specific tag: the node's kind tells
        yaml::str_tag,
        yaml::int_tag,
        yaml::float_tag,
        yaml::bool_tag,
        yaml::null_tag,
        yaml::binary_tag,
        yaml::timestamp_tag,
        "tag:yaml.org,2002:omap",
        "tag:yaml.org,2002:pairs",
        "tag:yaml.org,2002:set",
        "tag:yaml.org,2002:seq",
        "tag:yaml.org,2002:map",
    };
    for (const yaml::NodeProperties& properties : tree.properties) {
        const std::string_view tag = std::string_view(tree.arena).substr(properties.tag_begin, properties.tag_length);
        if (tag.empty() || std::find(constructed.begin(), constructed.end(), tag) != constructed.end()) continue;
        // A merge key may say what it is: `!!merge <<`.
        if (tag == yaml::merge_tag && tree.node(properties.node).kind == NodeKind::scalar &&
            tree.scalar_value(properties.node) == "<<") {
            continue;
        }
        const yaml::TextPosition at = yaml::position_of(tree.text, tree.node(properties.node).begin);
        return yaml::Error{at.line, at.column, "the tag " + std::string(tag)};
    }
    return std::nullopt;
}

std::optional<ConfigDocument> read_config_document(std::string bytes, std::string& failure) {
    failure.clear();
    if (std::optional<std::string> too_long = yaml::text_size_failure(bytes.size())) {
        failure = std::move(*too_long);
        return std::nullopt;
    }
    ConfigDocument document;
    yaml::ParseOptions options;
    options.first_document_only = true;
    options.yaml_1_1 = server_readings;
    if (const auto error = yaml::parse_bytes(std::move(bytes), document.tree, options)) {
        failure = yaml::describe(*error);
        return std::nullopt;
    }
    if (document.tree.documents.empty()) {
        failure = "no YAML document";
        return std::nullopt;
    }
    document.root = document.tree.documents.front().root;
    if (is_null_document(document.tree, document.root)) return std::nullopt;
    if (const auto duplicate = find_duplicate_key(document.tree)) {
        failure = yaml::describe(*duplicate);
        return std::nullopt;
    }
    if (const auto merge = document.merges.read(document.tree, document.root)) {
        failure = yaml::describe(*merge);
        return std::nullopt;
    }
    if (auto later = later_documents_failure(document.tree)) {
        failure = std::move(*later);
        return std::nullopt;
    }
    return document;
}

std::optional<ConfigDocument> load_yaml_file(const fs::path& file_name) {
    std::string bytes;
    std::string failure;
    // A file too large to read is refused before it is read into memory, by the size of the file
    // opened: the path is not looked up again.
    if (const std::optional<std::string> read_failure = read_file_bytes(file_name, bytes, yaml::text_size_failure)) {
        failure = *read_failure;
    } else if (std::optional<ConfigDocument> document = read_config_document(std::move(bytes), failure)) {
        return document;
    }
    if (!failure.empty()) print_load_failure(file_name, failure);
    return std::nullopt;
}

// The carried keys are strings: a key is one of them when both kinds of reader read it as that
// string, written out or through an alias.
bool is_key(const Tree& tree, NodeId node, std::string_view key) {
    node = resolve_alias(tree, node);
    return tree.node(node).kind == NodeKind::scalar && tree.scalar_value(node) == key &&
           yaml::is_string_to_both(tree, node);
}

const MappingEntry* find_key(const Tree& tree, NodeId mapping, std::string_view key) {
    for (const MappingEntry& entry : tree.mapping_entries(mapping)) {
        if (is_key(tree, entry.key, key)) return &entry;
    }
    return nullptr;
}

std::optional<MergedEntry> find_key_with_merges(const ConfigDocument& document, NodeId mapping, std::string_view key) {
    const Tree& tree = document.tree;
    if (const MergeReadings::Reading* reading = document.merges.of(mapping)) {
        for (const MergedEntry& entry : reading->entries) {
            if (is_key(tree, entry.entry->key, key)) return entry;
        }
        return std::nullopt;
    }
    if (const MappingEntry* entry = find_key(tree, mapping, key)) return MergedEntry{mapping, entry};
    return std::nullopt;
}

namespace {

// Every line feed written as `ending`, in place: the lines move to where they end up, the last one
// first, and the text is never copied whole.
void write_line_endings(std::string& text, std::string_view ending) {
    std::size_t from = text.size();
    std::size_t to = from + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) * (ending.size() - 1);
    text.resize(to);
    while (to != from) {
        const std::size_t line_feed = text.rfind('\n', from - 1);
        to = static_cast<std::size_t>(std::copy_backward(text.begin() + static_cast<std::ptrdiff_t>(line_feed) + 1,
                                                         text.begin() + static_cast<std::ptrdiff_t>(from),
                                                         text.begin() + static_cast<std::ptrdiff_t>(to)) -
                                      text.begin());
        to -= ending.size();
        text.replace(to, ending.size(), ending);
        from = line_feed;
    }
}

}  // namespace

void save_yaml_file(const fs::path& file_name, std::string text) {
    if (writer_settings.line_ending != "\n") write_line_endings(text, writer_settings.line_ending);
    if (const std::optional<std::string> failure = replace_file_contents(file_name, text)) {
        print_line("Error saving " + display_path(file_name) + ": " + *failure);
    }
}

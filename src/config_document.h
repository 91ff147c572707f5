// Configuration documents: loading a file into a document that remembers how it was written,
// the mapping operations the carry-over needs, and saving the document back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "yaml/node_tree.h"
#include "yaml/scanner.h"
#include "yaml/text_edit.h"
#include "yaml/text_lines.h"

// A value as a document holds it once edited: a node of its own tree or of another document's.
struct DataNode {
    const yaml::Tree* tree;
    yaml::NodeId node;
    bool operator==(const DataNode&) const = default;
};

struct DataEntry {
    DataNode key;
    DataNode value;
};

// Entries removed from a flow mapping, and entries appended to it: their commas depend on all of
// them, so their edits are made when the document is written.
struct FlowMappingChanges {
    std::set<std::size_t> removed;  // indexes of the mapping's entries
    std::vector<std::string> appended;  // `key: value` texts
};

// Where a block scalar ends in the destination's text, and what its chomping and indentation make
// of blank lines that come to follow it: a kept scalar (`|+`) gains them, a line with more spaces
// than its content indentation is content, a line holding a tab does not parse.
struct BlockScalarEnd {
    std::uint32_t at;
    bool keep;
    std::ptrdiff_t indent;  // -1 where no line fixes it: then lines of any spaces stay empty
    // The edit that carried it, where one did: only what is appended at `at` after that follows it.
    std::uint32_t nesting = yaml::value_nesting;
    std::size_t edit = 0;
};

struct ConfigDocument {
    yaml::Tree tree;  // the file's whole text; nodes of its first document
    yaml::NodeId root = yaml::no_node;
    std::vector<yaml::TextEdit> edits;  // changes to the text, made when the document is written
    std::map<yaml::NodeId, FlowMappingChanges> flow_changes;
    // The mappings that edits changed, with the entries they hold now.
    std::map<yaml::NodeId, std::vector<DataEntry>> changed_mappings;
    // Copies of the nodes of other documents that changed_mappings holds, once keep_carried_nodes
    // has made them: their values, tags and anchors, without positions.
    yaml::Tree carried;
    // Every anchor name the written text will hold: the tree's, gathered when a carried section
    // first needs a name, and those the carried sections bring.
    std::optional<std::set<std::string>> anchor_names;
    std::vector<BlockScalarEnd> carried_block_scalar_ends;  // carried values that end with one
    std::vector<std::size_t> removed_entries;  // the edits, by place in `edits`, that remove a block mapping's entry
};

// A value of the wrong shape, a section that cannot be carried soundly: stops the run.
class DocumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The text about to be written does not read back as the document's data: a fault of ours, caught
// before it could reach a file.
class WriteCheckError : public DocumentError {
public:
    using DocumentError::DocumentError;
};

// How documents are written; fixed by the program.
struct WriterSettings {
    bool document_start_marker;  // a `---` line before the document
    std::string_view line_ending;  // after every line
};
inline constexpr WriterSettings writer_settings{
    true,
#ifdef _WIN32
    "\r\n",
#else
    "\n",
#endif
};

// How configuration files are read, and the text about to be written read back: as the server's
// YAML 1.1 reader reads them (a block scalar's unterminated last line, flow collections' lines at
// any indentation, a `:` ending an anchor's name, a comment right after a closing quote or
// bracket), and refused where the two kinds of reader would read another structure or where the
// server's refuses a tab.
inline constexpr yaml::Yaml11Readings server_readings{.unterminated_block_scalar_line = true,
                                                      .flow_lines_at_any_indentation = true,
                                                      .colon_ends_anchor_names = true,
                                                      .comment_right_after_a_token = true,
                                                      .refuse_differing_structure = true,
                                                      .only_spaces_between_tokens = true};

// What the server's reader takes, as it is set (its reader's defaults): a text is refused past
// 3 MiB of characters (a CR before a line feed counts), and where a node stands inside more than 50
// collections, counted from the document's root. A text the tool writes stays within both where
// its destination was: it nests collections 50 levels deep at most.
inline constexpr std::size_t server_longest_text = std::size_t{3} << 20;
inline constexpr std::size_t server_deepest_nesting = 50;
// The levels of collections the server still takes below a place `depth` collections hold.
inline constexpr std::size_t server_levels_below(std::size_t depth) {
    return depth < server_deepest_nesting ? server_deepest_nesting - depth : 0;
}

// The file's first document, or nothing: a failure is printed ("Error loading ...") on standard
// output; a null document gives nothing silently.
std::optional<ConfigDocument> load_yaml_file(const std::filesystem::path& file_name);

// The first document of `bytes`, or nothing: then `failure` says why, or is empty for a null
// document.
std::optional<ConfigDocument> read_config_document(std::string bytes, std::string& failure);

// Writes the document over the file. A failure to write is printed ("Error saving ...") on standard
// output and the file is left as it was. Throws DocumentError when the text to write does not read
// back as the document's data: then nothing is written. `room` is a tree no longer needed, whose
// memory the text and its reading back take over rather than taking more.
void save_yaml_file(const std::filesystem::path& file_name, const ConfigDocument& data, yaml::Tree room = {});

// The mapping operations. Keys match by value, whatever their quoting.
const yaml::MappingEntry* find_key(const yaml::Tree& tree, yaml::NodeId mapping, std::string_view key);
// Where YAML 1.1 readers find a key that `mapping` does not hold itself: in the mappings its merge
// keys (`<<: *base`, `<<: [*a, *b]`) bring in, the earlier first, each with its own merges.
struct MergedEntry {
    yaml::NodeId mapping;  // the merged mapping that holds the entry
    const yaml::MappingEntry* entry;
};
std::optional<MergedEntry> find_merged_key(const yaml::Tree& tree, yaml::NodeId mapping, std::string_view key);
// The key as YAML 1.1 readers find it: the mapping's own, else a merged one.
std::optional<MergedEntry> find_key_with_merges(const yaml::Tree& tree, yaml::NodeId mapping, std::string_view key);
// An alias stands for the node it names.
yaml::NodeId resolve_alias(const yaml::Tree& tree, yaml::NodeId node);
// Gives `key` in `dest_mapping` the value of `source_entry` (an entry of `source_mapping`), written
// as the source wrote it; a key the mapping has keeps its place, a new one is appended after the
// mapping's last entry. Throws DocumentError where that cannot be done soundly.
void set_key(ConfigDocument& dest, yaml::NodeId dest_mapping, std::string_view key, const ConfigDocument& source,
             yaml::NodeId source_mapping, const yaml::MappingEntry& source_entry);
// Removes `key` and its value, with the comments that belong to the entry.
void delete_key(ConfigDocument& dest, yaml::NodeId dest_mapping, std::string_view key);
// Copies into `dest.carried` the nodes of other documents that its changed mappings hold (the keys
// and values set from them, all they hold, and the nodes their aliases name, each once) and has
// the changed mappings hold the copies: then those documents may go before `dest` is written.
void keep_carried_nodes(ConfigDocument& dest);

// The text save_yaml_file writes, line endings aside. Throws WriteCheckError when it does not read
// back as the document's data, DocumentError when the edits cannot be made soundly. `room`: as for
// save_yaml_file.
std::string text_to_write(const ConfigDocument& data, yaml::Tree room = {});

// Configuration documents: loading a file into a document that remembers how it was written, the
// lookups the rules make in it, and writing a text over the file.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "document/merged_keys.h"
#include "yaml/node_tree.h"
#include "yaml/scanner.h"
#include "yaml/text_lines.h"

// A configuration file as it was read: its whole text, its first document's root, and how the
// server reads the mappings its merge keys reach. What the rules change is planned beside it
// (EditPlan) and refers to its nodes by number; so a document may be moved, never copied.
struct ConfigDocument {
    yaml::Tree tree;  // the file's whole text; nodes of its first document
    yaml::NodeId root = yaml::no_node;
    MergeReadings merges;

    ConfigDocument() = default;
    ConfigDocument(const ConfigDocument&) = delete;
    ConfigDocument& operator=(const ConfigDocument&) = delete;
    ConfigDocument(ConfigDocument&&) = default;
    ConfigDocument& operator=(ConfigDocument&&) = default;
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
// YAML 1.1 reader reads them (a block scalar's unterminated last line, the lines of flow
// collections and quoted scalars at any indentation, a `:` ending an anchor's name, a comment
// right after a closing quote or bracket), and refused where the two kinds of reader would read
// another structure or where the server's refuses the text: a tab between tokens, an implicit key
// of a flow collection over lines or past 1024 characters, an empty implicit key, a later document
// without `---`, an escape that YAML 1.2 added.
inline constexpr yaml::Yaml11Readings server_readings{.unterminated_block_scalar_line = true,
                                                      .flow_lines_at_any_indentation = true,
                                                      .quoted_lines_at_any_indentation = true,
                                                      .flow_keys_bounded_as_block_keys = true,
                                                      .colon_ends_anchor_names = true,
                                                      .comment_right_after_a_token = true,
                                                      .refuse_differing_structure = true,
                                                      .only_spaces_between_tokens = true,
                                                      .implicit_keys_never_empty = true,
                                                      .later_documents_start_with_a_marker = true,
                                                      .only_yaml_1_1_escapes = true,
                                                      .leading_empty_lines_set_the_indentation = true};

// What the server's reader takes, as it is set (its reader's defaults): a text is refused past
// 3 MiB of characters (a CR before a line feed counts), where a node stands inside more than 50
// collections, counted from the document's root, and where more than 50 aliases name collections
// (aliases of scalars are not counted). A text the tool writes stays within each where its
// destination was: it nests collections 50 levels deep at most.
inline constexpr std::size_t server_longest_text = std::size_t{3} << 20;
inline constexpr std::size_t server_deepest_nesting = 50;
inline constexpr std::size_t server_most_collection_aliases = 50;
// The levels of collections the server still takes below a place `depth` collections hold.
inline constexpr std::size_t server_levels_below(std::size_t depth) {
    return depth < server_deepest_nesting ? server_deepest_nesting - depth : 0;
}

// The file's first document, or nothing: a failure is printed ("Error loading ...") on standard
// output; a null document gives nothing silently.
std::optional<ConfigDocument> load_yaml_file(const std::filesystem::path& file_name);

// The first document of `bytes`, or nothing: then `failure` says why, or is empty for a null
// document. The documents after the first must read too: the server's reader reads them all, and
// refuses the whole file where it refuses one.
std::optional<ConfigDocument> read_config_document(std::string bytes, std::string& failure);

// The first tag of `tree` that the server's reader builds no data of, and so refuses the file for:
// its safe constructor knows the tags of YAML 1.1's types only (`!!str`, `!!map`, ...), not
// `!local` ones nor those a `%TAG` handle names.
std::optional<yaml::Error> unconstructed_tag(const yaml::Tree& tree);

// Writes `text` over the file, each line feed as the platform's line ending. A failure to write is
// printed ("Error saving ...") on standard output and the file is left as it was.
void save_yaml_file(const std::filesystem::path& file_name, std::string text);

// The mapping operations. Keys match by value, whatever their quoting.
const yaml::MappingEntry* find_key(const yaml::Tree& tree, yaml::NodeId mapping, std::string_view key);
// The entry of `key` as the server's reader finds it in `mapping`: the mapping's own, or one that
// its merge keys bring in, as `document.merges` reads them.
std::optional<MergedEntry> find_key_with_merges(const ConfigDocument& document, yaml::NodeId mapping,
                                                std::string_view key);
// Whether `node` (through an alias) is the carried key `key`: a string to both kinds of reader.
bool is_key(const yaml::Tree& tree, yaml::NodeId node, std::string_view key);

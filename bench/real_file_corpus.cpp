/*
 * Gathers .yaml and .yml files under two system roots in sorted order. It keeps only those that
 * parse as a single block mapping or block sequence without document markers, re-indented under a
 * quoted key naming the path. The pieces are concatenated, then repeated under numbered keys,
 * until the text reaches the target, giving one large block mapping.
 */
#include "real_file_corpus.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "yaml/parser.h"

namespace {

std::vector<std::filesystem::path> yaml_files_of_the_machine() {
    std::vector<std::filesystem::path> files;
    // Each root has its own error code, so a missing root or a walk error ends only that root's
    // traversal.
    for (const char* root : {"/usr/share", "/usr/lib"}) {
        std::error_code error;
        const auto options = std::filesystem::directory_options::skip_permission_denied;
        for (auto it = std::filesystem::recursive_directory_iterator(root, options, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            const auto extension = it->path().extension();
            if ((extension == ".yaml" || extension == ".yml") && it->is_regular_file(error))
                files.push_back(it->path());
        }
    }
    // Sorting makes the corpus the same on every run over the same files.
    std::sort(files.begin(), files.end());
    return files;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The file as the value of `key`: every line indented by two spaces, which keeps a block
// collection's structure; nothing where the file is not one block collection or the nesting
// does not read back as the same tree.
std::string nested_under_key(const std::string& key, const std::string& text) {
    yaml::Tree tree;
    // parse_bytes yields an error on failure; a stream with no document or with several is
    // rejected too.
    if (yaml::parse_bytes(text, tree) || tree.documents.size() != 1) return {};
    const yaml::Node root = tree.node(tree.documents.front().root);
    const bool block_collection = (root.kind == yaml::NodeKind::mapping || root.kind == yaml::NodeKind::sequence) &&
                                  root.style == yaml::NodeStyle::block;
    // Explicit --- or ... markers would be indented into content, so such files are skipped.
    if (!block_collection || tree.documents.front().explicit_start || tree.documents.front().explicit_end) return {};

    std::string nested = key + ":\n";
    std::size_t line_begin = 0;
    while (line_begin < text.size()) {
        std::size_t line_end = text.find('\n', line_begin);
        if (line_end == std::string::npos) line_end = text.size();
        // Blank lines stay empty rather than gaining spaces, and a last line without a newline
        // gains one.
        if (line_end > line_begin) nested += "  ";
        nested.append(text, line_begin, line_end - line_begin);
        nested += '\n';
        line_begin = line_end + 1;
    }
    yaml::Tree nested_tree;
    // The nested text must parse and hold exactly two more nodes, the new outer mapping and its
    // key; any other count means the indentation changed the structure.
    if (yaml::parse_bytes(nested, nested_tree) || nested_tree.nodes.size() != tree.nodes.size() + 2) return {};
    return nested;
}

}  // namespace

RealFileCorpus make_real_file_corpus(std::size_t target_bytes) {
    std::vector<std::string> pieces;
    std::vector<std::string> names;
    for (const auto& path : yaml_files_of_the_machine()) {
        std::string piece = nested_under_key("\"" + path.generic_string() + "\"", read_file(path));
        if (piece.empty()) continue;
        pieces.push_back(std::move(piece));
        names.push_back(path.generic_string());
    }
    RealFileCorpus corpus;
    corpus.files = pieces.size();
    // With no pieces nothing would ever grow the text, so the loop below would never end.
    if (pieces.empty()) return corpus;
    // The loop stops as soon as the size is reached, so the last round may take only the first few
    // files.
    for (std::size_t round = 0; corpus.text.size() < target_bytes; ++round) {
        for (std::size_t i = 0; i < pieces.size() && corpus.text.size() < target_bytes; ++i) {
            if (round == 0) {
                corpus.text += pieces[i];
            } else {
                // The same file again, under a key of its own: keys of a mapping must differ.
                const std::string key = "\"" + names[i] + "\"";
                corpus.text += "\"" + names[i] + " " + std::to_string(round) + "\"";
                // This keeps the piece from the colon after its original key. For /a.yml in round
                // 1 the output starts with the quoted key /a.yml 1, followed by the colon, the
                // line break and the indented lines.
                corpus.text.append(pieces[i], key.size());
            }
        }
    }
    return corpus;
}

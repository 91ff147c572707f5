// What a scalar means to a reader: its type and its value, spelled one way, under the YAML 1.2
// core schema or under the types of YAML 1.1 readers (the server's Java reader, libyaml, PyYAML).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "yaml/node_tree.h"

namespace yaml {

enum class Schema { yaml_1_2_core, yaml_1_1 };

inline constexpr std::string_view str_tag = "tag:yaml.org,2002:str";
inline constexpr std::string_view null_tag = "tag:yaml.org,2002:null";
inline constexpr std::string_view bool_tag = "tag:yaml.org,2002:bool";
inline constexpr std::string_view int_tag = "tag:yaml.org,2002:int";
inline constexpr std::string_view float_tag = "tag:yaml.org,2002:float";
inline constexpr std::string_view timestamp_tag = "tag:yaml.org,2002:timestamp";
inline constexpr std::string_view merge_tag = "tag:yaml.org,2002:merge";
inline constexpr std::string_view binary_tag = "tag:yaml.org,2002:binary";

// `type` is a tag (`tag:yaml.org,2002:int`, ...), in static storage or the tree's. `value` is the
// same for every spelling of one value of a resolved type: `0x10` and `16` are the integer 16, `~`
// and `null` are null. A scalar with an explicit tag keeps its text as its value.
struct ScalarMeaning {
    std::string_view type;
    std::string value;
    bool operator==(const ScalarMeaning&) const = default;
    auto operator<=>(const ScalarMeaning&) const = default;
};

ScalarMeaning scalar_meaning(const Tree& tree, NodeId scalar, Schema schema);

// What a plain scalar of this text, with no tag, means.
ScalarMeaning plain_scalar_meaning(std::string_view text, Schema schema);

// The same meaning without a copy, where its value needs no computing: the scalar's own value (a
// string, a scalar with an explicit tag) or a fixed word's (`true`, the empty value of a null),
// as views into the tree or static storage. Nothing for a plain scalar that may be a number or a
// date (none of the words, and starting with a digit, a sign or a dot): its value is worked out by
// scalar_meaning.
struct ScalarMeaningView {
    std::string_view type;
    std::string_view value;
};
std::optional<ScalarMeaningView> scalar_meaning_view(const Tree& tree, NodeId scalar, Schema schema);

// The type alone, as scalar_meaning gives it.
std::string_view scalar_type(const Tree& tree, NodeId scalar, Schema schema);

// Whether both kinds of reader read the scalar as a string: written with a tag other than a
// string's, it is not. Quotes around such a scalar's value keep its meaning.
bool is_string_to_both(const Tree& tree, NodeId scalar);

// Whether two plain scalars mean the same to both kinds of reader, however spelled (`~`, `null`).
bool same_plain_value_to_both(const Tree& a, NodeId a_scalar, const Tree& b, NodeId b_scalar);

}  // namespace yaml

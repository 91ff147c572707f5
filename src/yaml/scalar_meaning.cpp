#include "yaml/scalar_meaning.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string_view>

namespace yaml {

namespace {

ScalarMeaning meaning(std::string_view type, std::string value) { return {type, std::move(value)}; }

// The words that mean something of their own, as constants, each packed into one number (its
// length, then its bytes), so that a text is compared with all of them as numbers. None is longer
// than five characters, so most keys and values need no comparison at all.
constexpr std::size_t longest_word = 5;

constexpr std::uint64_t packed(std::string_view text) {
    std::uint64_t number = text.size();
    for (std::size_t i = 0; i < text.size(); ++i) number |= std::uint64_t{static_cast<unsigned char>(text[i])} << (8 * (i + 1));
    return number;
}

template <std::size_t N>
consteval std::array<std::uint64_t, N> words(const char* const (&spellings)[N]) {
    std::array<std::uint64_t, N> packed_words{};
    for (std::size_t i = 0; i < N; ++i) {
        const std::string_view word = spellings[i];
        if (word.size() > longest_word) throw "a word longer than longest_word";  // stops the build
        packed_words[i] = packed(word);
    }
    return packed_words;
}

constexpr auto null_words = words({"", "~", "null", "Null", "NULL"});
constexpr auto infinity_words = words({".inf", ".Inf", ".INF", "+.inf", "+.Inf", "+.INF"});
constexpr auto negative_infinity_words = words({"-.inf", "-.Inf", "-.INF"});
constexpr auto not_a_number_words = words({".nan", ".NaN", ".NAN"});
constexpr auto core_true_words = words({"true", "True", "TRUE"});
constexpr auto core_false_words = words({"false", "False", "FALSE"});
constexpr auto yaml_1_1_true_words = words({"true", "True", "TRUE", "yes", "Yes", "YES", "on", "On", "ON"});
constexpr auto yaml_1_1_false_words = words({"false", "False", "FALSE", "no", "No", "NO", "off", "Off", "OFF"});
constexpr std::uint64_t merge_word = packed("<<");

template <std::size_t N>
bool is_one_of(std::uint64_t word, const std::array<std::uint64_t, N>& words) {
    for (const std::uint64_t w : words) {
        if (word == w) return true;
    }
    return false;
}

// The integer spelled by `digits` in `base` (underscores skipped), in decimal; the spelling itself
// where it does not fit 64 bits, which keeps such keys apart.
std::string integer_value(bool negative, std::string_view digits, int base) {
    unsigned long long value = 0;
    for (const char c : digits) {
        if (c == '_') continue;
        const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        if (value > (~0ULL - static_cast<unsigned>(digit)) / static_cast<unsigned>(base)) {
            return (negative ? "-" : "") + std::to_string(base) + ":" + std::string(digits);
        }
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    }
    if (value == 0) return "0";
    return (negative ? "-" : "") + std::to_string(value);
}

std::string without_underscores(std::string_view text) {
    std::string digits;
    for (const char c : text) {
        if (c != '_') digits.push_back(c);
    }
    return digits;
}

// Every spelling of one double prints the same.
std::string printed_double(double value) {
    std::array<char, 32> printed{};
    std::snprintf(printed.data(), printed.size(), "%.17g", value);
    return printed.data();
}

std::string float_value(std::string_view text) {
    const double value = std::strtod(without_underscores(text).c_str(), nullptr);
    return printed_double(value == 0 ? 0.0 : value);
}

// Base 60 (`1:30` is 90), as YAML 1.1 reads integers and floats with colons.
std::string sexagesimal_value(std::string_view text, bool is_float) {
    const bool negative = text.front() == '-';
    if (text.front() == '-' || text.front() == '+') text.remove_prefix(1);
    double value = 0;
    std::size_t at = 0;
    while (true) {
        const std::size_t colon = text.find(':', at);
        const std::string part = without_underscores(text.substr(at, colon == std::string_view::npos ? colon : colon - at));
        value = value * 60 + std::strtod(part.c_str(), nullptr);
        if (colon == std::string_view::npos) break;
        at = colon + 1;
    }
    if (negative) value = -value;
    if (!is_float && std::fabs(value) < 9e15) return std::to_string(static_cast<long long>(value));
    return printed_double(value);
}

// Whether `text` may be one of the words above: none is longer than longest_word, and each is empty
// or starts with one of these characters.
bool may_be_a_word(std::string_view text) {
    if (text.size() > longest_word) return false;
    if (text.empty()) return true;
    switch (text.front()) {
        case '~': case '.': case '+': case '-': case '<':
        case 'n': case 'N': case 't': case 'T': case 'f': case 'F': case 'y': case 'Y': case 'o': case 'O':
            return true;
        default:
            return false;
    }
}

// What a plain scalar's text means where that needs no computing: the words each schema knows, and
// the strings that cannot be numbers; nothing for the rest.
std::optional<ScalarMeaningView> words_and_plain_strings(std::string_view text, Schema schema) {
    if (may_be_a_word(text)) {
        const std::uint64_t word = packed(text);
        if (schema == Schema::yaml_1_1) {
            if (is_one_of(word, yaml_1_1_true_words)) return ScalarMeaningView{bool_tag, "true"};
            if (is_one_of(word, yaml_1_1_false_words)) return ScalarMeaningView{bool_tag, "false"};
            if (word == merge_word) return ScalarMeaningView{merge_tag, ""};
        } else {
            if (is_one_of(word, core_true_words)) return ScalarMeaningView{bool_tag, "true"};
            if (is_one_of(word, core_false_words)) return ScalarMeaningView{bool_tag, "false"};
        }
        if (is_one_of(word, null_words)) return ScalarMeaningView{null_tag, ""};
        if (is_one_of(word, infinity_words)) return ScalarMeaningView{float_tag, "inf"};
        if (is_one_of(word, negative_infinity_words)) return ScalarMeaningView{float_tag, "-inf"};
        if (is_one_of(word, not_a_number_words)) return ScalarMeaningView{float_tag, "nan"};
    }
    const char first = text.front();
    if (!(first >= '0' && first <= '9') && first != '-' && first != '+' && first != '.') return ScalarMeaningView{str_tag, text};
    return std::nullopt;
}

// Plain text that may be a number, under the core schema.
ScalarMeaning core_schema_number(std::string_view text) {
    const char first = text.front();
    static const std::regex decimal("[-+]?[0-9]+");
    static const std::regex octal("0o[0-7]+");
    static const std::regex hexadecimal("0x[0-9a-fA-F]+");
    static const std::regex number("[-+]?(\\.[0-9]+|[0-9]+(\\.[0-9]*)?)([eE][-+]?[0-9]+)?");
    const std::string owned(text);
    if (std::regex_match(owned, decimal)) {
        const bool negative = first == '-';
        return meaning(int_tag, integer_value(negative, text.substr(first == '-' || first == '+' ? 1 : 0), 10));
    }
    if (std::regex_match(owned, octal)) return meaning(int_tag, integer_value(false, text.substr(2), 8));
    if (std::regex_match(owned, hexadecimal)) return meaning(int_tag, integer_value(false, text.substr(2), 16));
    if (std::regex_match(owned, number)) return meaning(float_tag, float_value(text));
    return meaning(str_tag, owned);
}

// Plain text that may be a number or a date, under the types of YAML 1.1 as the Java reader
// resolves them.
ScalarMeaning yaml_1_1_number(std::string_view text) {
    const char first = text.front();
    static const std::regex binary("[-+]?0b_*[01][01_]*");
    static const std::regex octal("[-+]?0_*[0-7][0-7_]*");
    static const std::regex decimal("[-+]?(0|[1-9][0-9_]*)");
    static const std::regex hexadecimal("[-+]?0x_*[0-9a-fA-F][0-9a-fA-F_]*");
    static const std::regex sexagesimal_integer("[-+]?[1-9][0-9_]*(:[0-5]?[0-9])+");
    static const std::regex number("[-+]?(\\.[0-9]+|[0-9_]+(\\.[0-9_]*)?)([eE][-+]?[0-9]+)?");
    static const std::regex sexagesimal_float("[-+]?[0-9][0-9_]*(:[0-5]?[0-9])+\\.[0-9_]*");
    static const std::regex timestamp(
        "[0-9]{4}-[0-9]{2}-[0-9]{2}|[0-9]{4}-[0-9]{1,2}-[0-9]{1,2}([Tt]|[ \\t]+)[0-9]{1,2}:[0-9]{2}:[0-9]{2}(\\.[0-9]*)?"
        "([ \\t]*(Z|[-+][0-9]{1,2}(:[0-9]{2})?))?");
    const std::string owned(text);
    const bool negative = first == '-';
    const std::string_view unsigned_text = text.substr(first == '-' || first == '+' ? 1 : 0);
    auto digits_after = [&](std::size_t prefix) {
        std::string_view digits = unsigned_text.substr(prefix);
        while (!digits.empty() && digits.front() == '_') digits.remove_prefix(1);
        return digits;
    };
    if (std::regex_match(owned, binary)) return meaning(int_tag, integer_value(negative, digits_after(2), 2));
    if (std::regex_match(owned, decimal)) return meaning(int_tag, integer_value(negative, unsigned_text, 10));
    if (std::regex_match(owned, octal)) return meaning(int_tag, integer_value(negative, digits_after(1), 8));
    if (std::regex_match(owned, hexadecimal)) return meaning(int_tag, integer_value(negative, digits_after(2), 16));
    if (std::regex_match(owned, sexagesimal_integer)) return meaning(int_tag, sexagesimal_value(text, false));
    if (std::regex_match(owned, number)) return meaning(float_tag, float_value(text));
    if (std::regex_match(owned, sexagesimal_float)) return meaning(float_tag, sexagesimal_value(text, true));
    if (std::regex_match(owned, timestamp)) return meaning(timestamp_tag, owned);
    return meaning(str_tag, owned);
}

}  // namespace

std::optional<ScalarMeaningView> scalar_meaning_view(const Tree& tree, NodeId scalar, Schema schema) {
    const std::string_view value = tree.scalar_value(scalar);
    const std::string_view tag = tree.tag(scalar);
    if (!tag.empty() && tag != "!") return ScalarMeaningView{tag, value};
    if (tree.node(scalar).style != NodeStyle::plain) return ScalarMeaningView{str_tag, value};
    if (schema == Schema::yaml_1_2_core && !tag.empty()) return ScalarMeaningView{str_tag, value};
    return words_and_plain_strings(value, schema);  // the Java reader resolves a plain scalar under `!` as if it had no tag
}

ScalarMeaning scalar_meaning(const Tree& tree, NodeId scalar, Schema schema) {
    if (const std::optional<ScalarMeaningView> view = scalar_meaning_view(tree, scalar, schema)) {
        return meaning(view->type, std::string(view->value));
    }
    const std::string_view value = tree.scalar_value(scalar);
    return schema == Schema::yaml_1_2_core ? core_schema_number(value) : yaml_1_1_number(value);
}

std::string_view scalar_type(const Tree& tree, NodeId scalar, Schema schema) {
    if (const std::optional<ScalarMeaningView> view = scalar_meaning_view(tree, scalar, schema)) return view->type;
    return scalar_meaning(tree, scalar, schema).type;  // a tag of static storage: numbers are untagged
}

bool is_string_to_both(const Tree& tree, NodeId scalar) {
    for (const Schema schema : {Schema::yaml_1_2_core, Schema::yaml_1_1}) {
        if (scalar_type(tree, scalar, schema) != str_tag) return false;
    }
    return true;
}

bool same_plain_value_to_both(const Tree& a, NodeId a_scalar, const Tree& b, NodeId b_scalar) {
    if (a.node(a_scalar).style != NodeStyle::plain || b.node(b_scalar).style != NodeStyle::plain) return false;
    for (const Schema schema : {Schema::yaml_1_2_core, Schema::yaml_1_1}) {
        if (scalar_meaning(a, a_scalar, schema) != scalar_meaning(b, b_scalar, schema)) return false;
    }
    return true;
}

}  // namespace yaml

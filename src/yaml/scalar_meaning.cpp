#include "yaml/scalar_meaning.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string_view>

namespace yaml {

namespace {

ScalarMeaning meaning(std::string_view type, std::string value) { return {type, std::move(value)}; }

// The words that mean something of their own, as constants: a list built at each call would cost
// more than the comparisons. None is longer than five characters, so most keys and values need no
// comparison at all.
constexpr std::size_t longest_word = 5;
constexpr std::string_view null_words[] = {"", "~", "null", "Null", "NULL"};
constexpr std::string_view infinity_words[] = {".inf", ".Inf", ".INF", "+.inf", "+.Inf", "+.INF"};
constexpr std::string_view negative_infinity_words[] = {"-.inf", "-.Inf", "-.INF"};
constexpr std::string_view not_a_number_words[] = {".nan", ".NaN", ".NAN"};
constexpr std::string_view core_true_words[] = {"true", "True", "TRUE"};
constexpr std::string_view core_false_words[] = {"false", "False", "FALSE"};
constexpr std::string_view yaml_1_1_true_words[] = {"true", "True", "TRUE", "yes", "Yes", "YES", "on", "On", "ON"};
constexpr std::string_view yaml_1_1_false_words[] = {"false", "False", "FALSE", "no", "No", "NO", "off", "Off", "OFF"};

template <std::size_t N>
consteval bool no_longer_than_longest(const std::string_view (&words)[N]) {
    for (const std::string_view word : words) {
        if (word.size() > longest_word) return false;
    }
    return true;
}
static_assert(no_longer_than_longest(null_words) && no_longer_than_longest(infinity_words) &&
              no_longer_than_longest(negative_infinity_words) && no_longer_than_longest(not_a_number_words) &&
              no_longer_than_longest(core_true_words) && no_longer_than_longest(core_false_words) &&
              no_longer_than_longest(yaml_1_1_true_words) && no_longer_than_longest(yaml_1_1_false_words));

template <std::size_t N>
bool is_one_of(std::string_view text, const std::string_view (&words)[N]) {
    if (text.size() > longest_word) return false;
    for (const std::string_view word : words) {
        if (text == word) return true;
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

// The words both schemas read alike (null, infinities, not-a-number), and the strings that cannot
// be numbers; nothing for the rest.
std::optional<ScalarMeaning> words_and_plain_strings(std::string_view text) {
    if (is_one_of(text, null_words)) return meaning(null_tag, "");
    if (is_one_of(text, infinity_words)) return meaning(float_tag, "inf");
    if (is_one_of(text, negative_infinity_words)) return meaning(float_tag, "-inf");
    if (is_one_of(text, not_a_number_words)) return meaning(float_tag, "nan");
    const char first = text.front();
    if (!(first >= '0' && first <= '9') && first != '-' && first != '+' && first != '.') return meaning(str_tag, std::string(text));
    return std::nullopt;
}

ScalarMeaning core_schema(std::string_view text) {
    if (is_one_of(text, core_true_words)) return meaning(bool_tag, "true");
    if (is_one_of(text, core_false_words)) return meaning(bool_tag, "false");
    if (std::optional<ScalarMeaning> known = words_and_plain_strings(text)) return std::move(*known);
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

// The types of YAML 1.1 as the Java reader resolves them.
ScalarMeaning yaml_1_1_types(std::string_view text) {
    if (is_one_of(text, yaml_1_1_true_words)) return meaning(bool_tag, "true");
    if (is_one_of(text, yaml_1_1_false_words)) {
        return meaning(bool_tag, "false");
    }
    if (text == "<<") return meaning(merge_tag, "");
    if (std::optional<ScalarMeaning> known = words_and_plain_strings(text)) return std::move(*known);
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

ScalarMeaning scalar_meaning(const Tree& tree, NodeId scalar, Schema schema) {
    const std::string_view value = tree.scalar_value(scalar);
    const std::string_view tag = tree.tag(scalar);
    if (!tag.empty() && tag != "!") return meaning(tag, std::string(value));
    if (tree.node(scalar).style != NodeStyle::plain) return meaning(str_tag, std::string(value));
    if (schema == Schema::yaml_1_2_core) return tag.empty() ? core_schema(value) : meaning(str_tag, std::string(value));
    return yaml_1_1_types(value);  // the Java reader resolves a plain scalar under `!` as if it had no tag
}

bool is_string_to_both(const Tree& tree, NodeId scalar) {
    for (const Schema schema : {Schema::yaml_1_2_core, Schema::yaml_1_1}) {
        if (scalar_meaning(tree, scalar, schema).type != str_tag) return false;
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

#include "yaml/scalar_meaning.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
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
    for (std::size_t i = 0; i < text.size(); ++i)
        number |= std::uint64_t{static_cast<unsigned char>(text[i])} << (8 * (i + 1));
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

// -0.0 stays apart from 0.0: Java's doubles are two keys, as the server compares them.
std::string float_value(std::string_view text) {
    return printed_double(std::strtod(without_underscores(text).c_str(), nullptr));
}

// Base 60 (`1:30` is 90), as YAML 1.1 reads integers and floats with colons.
std::string sexagesimal_value(std::string_view text, bool is_float) {
    const bool negative = text.front() == '-';
    if (text.front() == '-' || text.front() == '+') text.remove_prefix(1);
    double value = 0;
    std::size_t at = 0;
    while (true) {
        const std::size_t colon = text.find(':', at);
        const std::string part =
            without_underscores(text.substr(at, colon == std::string_view::npos ? colon : colon - at));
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
        case '~':
        case '.':
        case '+':
        case '-':
        case '<':
        case 'n':
        case 'N':
        case 't':
        case 'T':
        case 'f':
        case 'F':
        case 'y':
        case 'Y':
        case 'o':
        case 'O': return true;
        default: return false;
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
    if (!(first >= '0' && first <= '9') && first != '-' && first != '+' && first != '.')
        return ScalarMeaningView{str_tag, text};
    return std::nullopt;
}

// Steps over the start of a text, for the grammars below: each takes what it names from the front
// of `text` and says whether it was there.
bool take(std::string_view& text, char c) {
    if (text.empty() || text.front() != c) return false;
    text.remove_prefix(1);
    return true;
}

bool take(std::string_view& text, std::string_view prefix) {
    if (!text.starts_with(prefix)) return false;
    text.remove_prefix(prefix.size());
    return true;
}

bool take_sign(std::string_view& text) { return take(text, '-') || take(text, '+'); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_digit_or_underscore(char c) { return is_digit(c) || c == '_'; }
bool is_octal_digit(char c) { return c >= '0' && c <= '7'; }
bool is_binary_digit(char c) { return c == '0' || c == '1'; }
bool is_hexadecimal_digit(char c) { return is_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The longest run of characters that `is_part` takes, taken; gives its length.
std::size_t take_run(std::string_view& text, bool (*is_part)(char)) {
    std::size_t length = 0;
    while (length < text.size() && is_part(text[length])) ++length;
    text.remove_prefix(length);
    return length;
}

bool take_digits(std::string_view& text, std::size_t fewest, std::size_t most) {
    const std::size_t length = take_run(text, is_digit);
    return length >= fewest && length <= most;
}

// Whether `text` is digits and underscores, with one digit at least.
bool is_digits_and_underscores(std::string_view text, bool (*is_digit_of_base)(char)) {
    bool has_digit = false;
    for (const char c : text) {
        if (is_digit_of_base(c)) {
            has_digit = true;
        } else if (c != '_') {
            return false;
        }
    }
    return has_digit;
}

// The grammars of numbers and dates, as the readers' resolvers write them as regular expressions,
// each read in one pass: every part of a grammar ends where the next character is one the part
// cannot take, so there is only ever one way through a text, and nothing to go back to.

// [-+]?[0-9]+
bool is_core_decimal(std::string_view text) {
    take_sign(text);
    return take_run(text, is_digit) > 0 && text.empty();
}

// 0o[0-7]+ and 0x[0-9a-fA-F]+
bool is_core_prefixed(std::string_view text, std::string_view prefix, bool (*is_digit_of_base)(char)) {
    return take(text, prefix) && take_run(text, is_digit_of_base) > 0 && text.empty();
}

// [-+]?(\.[0-9]+|M+(\.M*)?)([eE][-+]?[0-9]+)? where M is a digit, or in YAML 1.1 a digit or `_`.
bool is_float(std::string_view text, bool (*is_mantissa_digit)(char)) {
    take_sign(text);
    if (take(text, '.')) {
        if (take_run(text, is_digit) == 0) return false;
    } else {
        if (take_run(text, is_mantissa_digit) == 0) return false;
        if (take(text, '.')) take_run(text, is_mantissa_digit);
    }
    if (take(text, 'e') || take(text, 'E')) {
        take_sign(text);
        if (take_run(text, is_digit) == 0) return false;
    }
    return text.empty();
}

// [-+]?0b_*[01][01_]*, [-+]?0_*[0-7][0-7_]* and [-+]?0x_*[0-9a-fA-F][0-9a-fA-F_]*
bool is_yaml_1_1_prefixed(std::string_view text, std::string_view prefix, bool (*is_digit_of_base)(char)) {
    take_sign(text);
    return take(text, prefix) && is_digits_and_underscores(text, is_digit_of_base);
}

// [-+]?(0|[1-9][0-9_]*)
bool is_yaml_1_1_decimal(std::string_view text) {
    take_sign(text);
    if (take(text, '0')) return text.empty();
    if (text.empty() || !is_digit(text.front())) return false;
    take_run(text, is_digit_or_underscore);
    return text.empty();
}

// (:[0-5]?[0-9])+
bool take_base_60_digits(std::string_view& text) {
    bool taken = false;
    while (take(text, ':')) {
        const std::string_view digits = text;
        const std::size_t length = take_run(text, is_digit);
        if (length == 0 || length > 2 || (length == 2 && digits.front() > '5')) return false;
        taken = true;
    }
    return taken;
}

// [-+]?[1-9][0-9_]*(:[0-5]?[0-9])+ and, for a float, [-+]?[0-9][0-9_]*(:[0-5]?[0-9])+\.[0-9_]*
bool is_sexagesimal(std::string_view text, bool is_float) {
    take_sign(text);
    if (text.empty() || !is_digit(text.front()) || (!is_float && text.front() == '0')) return false;
    take_run(text, is_digit_or_underscore);
    if (!take_base_60_digits(text)) return false;
    if (is_float) {
        if (!take(text, '.')) return false;
        take_run(text, is_digit_or_underscore);
    }
    return text.empty();
}

// [0-9]{4}-[0-9]{2}-[0-9]{2}
// | [0-9]{4}-[0-9]{1,2}-[0-9]{1,2}([Tt]|[ \t]+)[0-9]{1,2}:[0-9]{2}:[0-9]{2}(\.[0-9]*)?
//   ([ \t]*(Z|[-+][0-9]{1,2}(:[0-9]{2})?))?
bool is_timestamp(std::string_view text) {
    if (!take_digits(text, 4, 4) || !take(text, '-')) return false;
    const std::size_t month = take_run(text, is_digit);
    if (!take(text, '-')) return false;
    const std::size_t day = take_run(text, is_digit);
    if (text.empty()) return month == 2 && day == 2;
    if (month < 1 || month > 2 || day < 1 || day > 2) return false;
    if (!take(text, 'T') && !take(text, 't') && take_run(text, is_blank) == 0) return false;
    if (!take_digits(text, 1, 2) || !take(text, ':') || !take_digits(text, 2, 2) || !take(text, ':') ||
        !take_digits(text, 2, 2)) {
        return false;
    }
    if (take(text, '.')) take_run(text, is_digit);
    const std::size_t blanks = take_run(text, is_blank);
    if (text.empty()) return blanks == 0;
    if (take(text, 'Z')) return text.empty();
    if (!take_sign(text) || !take_digits(text, 1, 2)) return false;
    if (take(text, ':') && !take_digits(text, 2, 2)) return false;
    return text.empty();
}

// Plain text that may be a number, under the core schema.
ScalarMeaning core_schema_number(std::string_view text) {
    const char first = text.front();
    if (is_core_decimal(text)) {
        return meaning(int_tag, integer_value(first == '-', text.substr(first == '-' || first == '+' ? 1 : 0), 10));
    }
    if (is_core_prefixed(text, "0o", is_octal_digit)) return meaning(int_tag, integer_value(false, text.substr(2), 8));
    if (is_core_prefixed(text, "0x", is_hexadecimal_digit))
        return meaning(int_tag, integer_value(false, text.substr(2), 16));
    if (is_float(text, is_digit)) return meaning(float_tag, float_value(text));
    return meaning(str_tag, std::string(text));
}

// Plain text that may be a number or a date, under the types of YAML 1.1 as the Java reader
// resolves them, in the order it tries them.
ScalarMeaning yaml_1_1_number(std::string_view text) {
    const char first = text.front();
    const bool negative = first == '-';
    const std::string_view unsigned_text = text.substr(first == '-' || first == '+' ? 1 : 0);
    auto digits_after = [&](std::size_t prefix) {
        std::string_view digits = unsigned_text.substr(prefix);
        while (!digits.empty() && digits.front() == '_') digits.remove_prefix(1);
        return digits;
    };
    if (is_yaml_1_1_prefixed(text, "0b", is_binary_digit))
        return meaning(int_tag, integer_value(negative, digits_after(2), 2));
    if (is_yaml_1_1_decimal(text)) return meaning(int_tag, integer_value(negative, unsigned_text, 10));
    if (is_yaml_1_1_prefixed(text, "0", is_octal_digit))
        return meaning(int_tag, integer_value(negative, digits_after(1), 8));
    if (is_yaml_1_1_prefixed(text, "0x", is_hexadecimal_digit))
        return meaning(int_tag, integer_value(negative, digits_after(2), 16));
    if (is_sexagesimal(text, false)) return meaning(int_tag, sexagesimal_value(text, false));
    if (is_float(text, is_digit_or_underscore)) return meaning(float_tag, float_value(text));
    if (is_sexagesimal(text, true)) return meaning(float_tag, sexagesimal_value(text, true));
    if (is_timestamp(text)) return meaning(timestamp_tag, std::string(text));
    return meaning(str_tag, std::string(text));
}

}  // namespace

std::optional<ScalarMeaningView> scalar_meaning_view(const Tree& tree, NodeId scalar, Schema schema) {
    const std::string_view value = tree.scalar_value(scalar);
    const std::string_view tag = tree.tag(scalar);
    if (!tag.empty() && tag != "!") return ScalarMeaningView{tag, value};
    if (tree.node(scalar).style != NodeStyle::plain) return ScalarMeaningView{str_tag, value};
    if (schema == Schema::yaml_1_2_core && !tag.empty()) return ScalarMeaningView{str_tag, value};
    return words_and_plain_strings(value,
                                   schema);  // the Java reader resolves a plain scalar under `!` as if it had no tag
}

ScalarMeaning plain_scalar_meaning(std::string_view text, Schema schema) {
    if (const std::optional<ScalarMeaningView> view = words_and_plain_strings(text, schema)) {
        return meaning(view->type, std::string(view->value));
    }
    return schema == Schema::yaml_1_2_core ? core_schema_number(text) : yaml_1_1_number(text);
}

ScalarMeaning scalar_meaning(const Tree& tree, NodeId scalar, Schema schema) {
    if (const std::optional<ScalarMeaningView> view = scalar_meaning_view(tree, scalar, schema)) {
        return meaning(view->type, std::string(view->value));
    }
    return plain_scalar_meaning(tree.scalar_value(scalar), schema);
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

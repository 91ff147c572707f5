/*
 * Turns raw bytes into the text the YAML layer reads, and names where and why that fails.
 * read_input_text walks the bytes once: it passes runs of plain ASCII through, folds CR LF and
 * lone CR to LF, and decodes each UTF-8 sequence to check that it is well formed and printable.
 * Kept bytes are moved down over the input. Any Error carries the line and column, found with
 * position_of, of the point reached in the text written so far.
 */
#include "yaml/input_text.h"

#include <cstdint>
#include <cstring>

#include "yaml/byte_search.h"

namespace yaml {

std::string describe(const Error& error) {
    return "line " + std::to_string(error.line) + ", column " + std::to_string(error.column) + ": " + error.message;
}

std::optional<std::string> text_size_failure(std::uint64_t size) {
    if (size <= longest_text) return std::nullopt;
    return "it holds " + std::to_string(size) + " bytes: a text of 4 GiB or more cannot be read";
}

namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

std::string hex_byte(unsigned char byte) {
    static constexpr char digits[] = "0123456789ABCDEF";
    return std::string{"0x"} + digits[byte >> 4] + digits[byte & 0xF];
}

// YAML's c-printable, less what the caller has already let through (tab, LF, CR, ASCII text).
bool is_printable(std::uint32_t code_point) {
    if (code_point < 0x20) return code_point == 0x09 || code_point == 0x0A || code_point == 0x0D;
    if (code_point < 0x7F) return true;
    if (code_point < 0xA0) return code_point == 0x85;
    if (code_point <= 0xD7FF) return true;
    if (code_point < 0xE000) return false;
    if (code_point <= 0xFFFD) return true;
    return code_point >= 0x10000 && code_point <= 0x10FFFF;
}

}  // namespace

// Four hex digits below U+10000 and six above: 0x86 gives U+0086, and 0x1F600 gives U+01F600.
std::string code_point_name(std::uint32_t code_point) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string name = "U+";
    const int width = code_point > 0xFFFF ? 6 : 4;
    for (int shift = (width - 1) * 4; shift >= 0; shift -= 4) name += digits[(code_point >> shift) & 0xF];
    return name;
}

// Columns count characters by skipping UTF-8 continuation bytes; an offset past the end is clamped
// to the text's size.
TextPosition position_of(std::string_view text, std::size_t offset) {
    TextPosition position{1, 1};
    if (offset > text.size()) offset = text.size();
    for (std::size_t i = 0; i < offset; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\n') {
            ++position.line;
            position.column = 1;
        } else if (!is_continuation(byte)) {
            ++position.column;
        }
    }
    return position;
}

std::optional<Error> read_input_text(std::string& bytes, std::vector<QuotedOnlyCharacter>* quoted_only) {
    // The text is never longer than the bytes read so far, so it is written over them.
    std::size_t i = bytes.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    std::size_t written = 0;
    const std::size_t size = bytes.size();
    auto error_here = [&](std::string message) {
        // Positions are measured in the text already written, so they count folded line breaks as
        // LF and leave out the dropped mark.
        const TextPosition position = position_of(std::string_view(bytes).substr(0, written), written);
        return Error{position.line, position.column, std::move(message)};
    };
    auto keep = [&](std::size_t length) {
        // `written` never exceeds `i`, so memmove copes with the overlap; nothing moves until some
        // byte has been dropped.
        if (written != i) std::memmove(bytes.data() + written, bytes.data() + i, length);
        written += length;
        i += length;
    };
    while (i < size) {
        // Printable ASCII, tab and LF pass as they are.
        if (const std::size_t run = static_cast<std::size_t>(
                find_not_plain_ascii(bytes.data() + i, bytes.data() + size) - (bytes.data() + i));
            run > 0) {
            keep(run);
            continue;
        }
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == '\r') {
            bytes[written++] = '\n';
            // CR LF consumes two bytes for one LF, so `written` falls behind `i` from here on.
            i += (i + 1 < size && bytes[i + 1] == '\n') ? 2 : 1;
            continue;
        }
        if (byte == 0x7F && quoted_only != nullptr) {  // DEL, which a quoted scalar takes too
            quoted_only->push_back({static_cast<std::uint32_t>(written), byte});
            keep(1);
            continue;
        }
        // Other ASCII controls, and DEL when no list is given, are rejected.
        if (byte < 0x80) return error_here("the character " + code_point_name(byte) + " is not allowed in YAML");
        std::size_t length = 0;
        std::uint32_t code_point = 0;
        // Continuation bytes, 0xC0, 0xC1 and 0xF5 and above never start a valid sequence, so they
        // all reach the error branch.
        if (byte >= 0xC2 && byte <= 0xDF) {
            length = 2;
            code_point = byte & 0x1F;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            length = 3;
            code_point = byte & 0x0F;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            length = 4;
            code_point = byte & 0x07;
        } else {
            return error_here("invalid UTF-8 byte " + hex_byte(byte));
        }
        if (i + length > size) return error_here("UTF-8 sequence cut short at the end of the file");
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if (!is_continuation(next)) return error_here("invalid UTF-8 sequence");
            code_point = (code_point << 6) | (next & 0x3F);
        }
        // Two-byte overlongs are already excluded by the lead-byte range. For example, E0 80 80
        // decodes to 0, which is below 0x800, and is rejected.
        const bool overlong = (length == 3 && code_point < 0x800) || (length == 4 && code_point < 0x10000);
        // F4 90 80 80 decodes to 0x110000, past the last code point.
        if (overlong || code_point > 0x10FFFF) return error_here("invalid UTF-8 sequence");
        if (code_point >= 0xD800 && code_point <= 0xDFFF) return error_here("invalid UTF-8 sequence (a surrogate)");
        // This also refuses C1 controls other than NEL, U+FFFE and U+FFFF.
        if (!is_printable(code_point)) {
            // Past the surrogates, what c-printable leaves out a quoted scalar takes (nb-json).
            if (quoted_only == nullptr) {
                return error_here("the character " + code_point_name(code_point) + " is not allowed in YAML");
            }
            // The offset is where the character will stand in the written text, not in the input
            // bytes.
            quoted_only->push_back({static_cast<std::uint32_t>(written), code_point});
        }
        keep(length);
    }
    // Drops the tail left over after the mark was removed and line breaks were shortened.
    bytes.resize(written);
    return std::nullopt;
}

}  // namespace yaml

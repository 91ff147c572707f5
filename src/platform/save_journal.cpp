/*
 * Writes a JournalEntry as a fixed heading, a line of five decimal numbers and then the text, and
 * reads it back only where the heading, the number line, the text's length and a 64-bit FNV-1a
 * checksum all agree. Names are recognised by prefix and total length alone. is_stopped_write then
 * compares a file's present text with the entry, which tells whether the journal's write may still
 * be finished.
 */
#include "platform/save_journal.h"

#include <charconv>

namespace {

constexpr std::string_view journal_heading = "uaa-restore journal 1\n";
// With the 21-character prefix, a journal's name is 27 characters long.
constexpr std::size_t journal_name_letters = 6;

// FNV-1a, enough to tell a whole text from one cut short or garbled.
std::uint64_t checksum(std::string_view bytes) {
    std::uint64_t hash = 14695981039346656037ULL;
    // Unsigned 64-bit arithmetic wraps, so the product never overflows.
    for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    return hash;
}

}  // namespace

bool is_journal_name(std::string_view name) {
    // The six characters after the prefix are not examined.
    return name.size() == journal_prefix.size() + journal_name_letters && name.starts_with(journal_prefix);
}

std::string journal_text(const JournalEntry& entry) {
    // For volume 3, file 42, old size 10 and text "abc", the number line reads "3 42 10 3 "
    // followed by the text's checksum.
    return std::string(journal_heading) + std::to_string(entry.volume) + ' ' + std::to_string(entry.file) + ' ' +
           std::to_string(entry.old_size) + ' ' + std::to_string(entry.text.size()) + ' ' +
           std::to_string(checksum(entry.text)) + '\n' + entry.text;
}

std::optional<JournalEntry> parse_journal(std::string_view text) {
    if (!text.starts_with(journal_heading)) return std::nullopt;
    text.remove_prefix(journal_heading.size());
    const std::size_t line_end = text.find('\n');
    if (line_end == std::string_view::npos) return std::nullopt;
    JournalEntry entry;
    std::uint64_t size = 0;
    std::uint64_t sum = 0;
    const char* at = text.data();
    const char* end = text.data() + line_end;
    // The numbers are read in the order journal_text writes them; each after the first must follow
    // exactly one space.
    for (std::uint64_t* number : {&entry.volume, &entry.file, &entry.old_size, &size, &sum}) {
        if (at != text.data() && (at == end || *at++ != ' ')) return std::nullopt;
        const auto [next, error] = std::from_chars(at, end, *number);
        // A field without digits, or one past the range of 64 bits, rejects the journal.
        if (error != std::errc()) return std::nullopt;
        at = next;
    }
    const std::string_view body = text.substr(line_end + 1);
    // Anything after the fifth number, a text of another length, or another checksum rejects the
    // journal.
    if (at != end || body.size() != size || checksum(body) != sum) return std::nullopt;
    entry.text = std::string(body);
    return entry;
}

bool is_stopped_write(const JournalEntry& entry, std::string_view file_text) {
    const std::uint64_t size = file_text.size();
    // The size from before the write: the new text may cover some of the old text's start, or none
    // of it yet.
    if (size == entry.old_size) return true;
    // For old size 10 and a 30-byte new text, a file of its first 18 bytes qualifies; one of 30
    // bytes (the write done) or of 8 does not.
    return size > entry.old_size && size < entry.text.size() && entry.text.starts_with(file_text);
}

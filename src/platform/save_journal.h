// The journal of a write in place, as both platforms keep it: the new text and which file it is
// for, kept beside the file while it is written over, so that a run stopped in the middle leaves the
// next run what it needs to finish the write. It never holds the old text. Here are its name, its
// text and the checks that a load makes of it; where it is kept, and how it is made, held and
// removed, is each platform's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// `.uaa-restore.journal.` and six letters or digits: apart from the new files' names, which the
// next save removes unread.
inline constexpr std::string_view journal_prefix = ".uaa-restore.journal.";

bool is_journal_name(std::string_view name);

// What a journal says: the file it is for (its volume or device, and its number on it), its size
// before the write, and the text to be written over it.
struct JournalEntry {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    std::uint64_t old_size = 0;
    std::string text;
};

// The journal's text: a heading, a line of the entry's numbers with the text's size and checksum,
// and the text.
std::string journal_text(const JournalEntry& entry);

// The entry the journal's text holds, where it is whole: a journal cut short or garbled by a crash
// is told from a whole one by its size and checksum.
std::optional<JournalEntry> parse_journal(std::string_view text);

// Whether `file_text`, the file's whole text now, is what a write of the entry's text may have left,
// stopped before its end: the old size, with the new text over some of the old one's start; or,
// where the file grew, the new text's start alone. (A write in place grows the file only by what it
// writes.) Otherwise the file was written since (the journal's own removal having failed), and that
// text is not written over.
bool is_stopped_write(const JournalEntry& entry, std::string_view file_text);

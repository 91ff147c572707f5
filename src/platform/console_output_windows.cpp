// Lines on Windows: wide text for a console, UTF-8 bytes for a file or pipe.
#include "platform/console_output.h"

#include <algorithm>
#include <string>

#include <windows.h>

namespace {

// In pieces that an int counts, none ending inside a character.
std::wstring utf16_of(std::string_view text) {
    std::wstring wide;
    constexpr std::size_t piece = 1 << 28;
    while (!text.empty()) {
        std::size_t length = std::min(text.size(), piece);
        for (int back = 0;
             back < 3 && length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80; ++back) {
            --length;
        }
        const int count = static_cast<int>(length);
        const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), count, nullptr, 0);
        const std::size_t at = wide.size();
        wide.resize(at + static_cast<std::size_t>(size));
        MultiByteToWideChar(CP_UTF8, 0, text.data(), count, wide.data() + at, size);
        text.remove_prefix(length);
    }
    return wide;
}

// WriteConsoleW and WriteFile take a DWORD count: at most 1 Gi units at a time.
DWORD piece_of(std::size_t remaining) { return static_cast<DWORD>(std::min(remaining, std::size_t{1} << 30)); }

// The C runtime's streams would hand a console bytes in its code page, and text mode would stop
// at byte 0x1A: the handle is written directly instead.
void write_line(DWORD which, std::string_view text) {
    HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
    std::string line(text);
    line += "\r\n";
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) {
        const std::wstring wide = utf16_of(line);
        for (std::size_t done = 0; done < wide.size();) {
            DWORD written = 0;
            if (!WriteConsoleW(handle, wide.data() + done, piece_of(wide.size() - done), &written, nullptr) ||
                written == 0) {
                return;
            }
            done += written;
        }
        return;
    }
    for (std::size_t done = 0; done < line.size();) {
        DWORD written = 0;
        if (!WriteFile(handle, line.data() + done, piece_of(line.size() - done), &written, nullptr) || written == 0) {
            return;
        }
        done += written;
    }
}

}  // namespace

void print_line(std::string_view text) { write_line(STD_OUTPUT_HANDLE, text); }

void print_error_line(std::string_view text) { write_line(STD_ERROR_HANDLE, text); }

// Lines on Windows: wide text for a console, UTF-8 bytes for a file or pipe.
#include "console_output.h"

#include <string>

#include <windows.h>

namespace {

std::wstring utf16_of(std::string_view text) {
    if (text.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

// The C runtime's streams would hand a console bytes in its code page, and text mode would stop
// at byte 0x1A: the handle is written directly instead.
void write_line(DWORD which, std::string_view text) {
    const HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
    std::string line(text);
    line += "\r\n";
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) {
        const std::wstring wide = utf16_of(line);
        for (std::size_t done = 0; done < wide.size();) {
            DWORD written = 0;
            if (!WriteConsoleW(handle, wide.data() + done, static_cast<DWORD>(wide.size() - done), &written, nullptr) ||
                written == 0) {
                return;
            }
            done += written;
        }
        return;
    }
    for (std::size_t done = 0; done < line.size();) {
        DWORD written = 0;
        if (!WriteFile(handle, line.data() + done, static_cast<DWORD>(line.size() - done), &written, nullptr) ||
            written == 0) {
            return;
        }
        done += written;
    }
}

}  // namespace

void print_line(std::string_view text) { write_line(STD_OUTPUT_HANDLE, text); }

void print_error_line(std::string_view text) { write_line(STD_ERROR_HANDLE, text); }

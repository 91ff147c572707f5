// uaa-restore DEST SOURCE: carries six settings sections from SOURCE into DEST.
#include <filesystem>
#include <string>
#include <vector>

#include "carry_over.h"
#include "document/config_document.h"
#include "edit/plain_sections.h"
#include "platform/console_output.h"
#include "platform/file_io.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

// On Windows, the shell's own test, looked up by name; on other systems, an effective user id of
// root. Anything that goes wrong answers no.
bool is_admin() {
#ifdef _WIN32
    // From the system folder only: an installer often runs from a downloads folder, where a
    // shell32.dll may have been planted beside it.
    HMODULE shell = LoadLibraryExW(L"shell32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (shell == nullptr) return false;
    using IsUserAnAdminFunction = BOOL(WINAPI*)();
    const auto is_user_an_admin =
        reinterpret_cast<IsUserAnAdminFunction>(reinterpret_cast<void*>(GetProcAddress(shell, "IsUserAnAdmin")));
    const bool admin = is_user_an_admin != nullptr && is_user_an_admin() != 0;
    FreeLibrary(shell);
    return admin;
#else
    return ::geteuid() == 0;
#endif
}

int run(const std::vector<std::filesystem::path>& arguments) {
    if (!is_admin()) return 0;
    if (arguments.size() < 2) {
        print_error_line("usage: uaa-restore DESTINATION SOURCE (version " UAA_RESTORE_VERSION ")");
        return 2;
    }
    const std::filesystem::path& dest_uaa_file = arguments[0];
    const std::filesystem::path& source_uaa_file = arguments[1];
    try {
        std::optional<ConfigDocument> source_file_data = load_yaml_file(source_uaa_file);
        if (!source_file_data) return 0;
        std::optional<ConfigDocument> dest_file_data = load_yaml_file(dest_uaa_file);
        if (!dest_file_data) return 0;
        dest_file_data =
            with_edited_aliases_written_out(std::move(*dest_file_data), *source_file_data, source_uaa_file);
        const EditPlan plan =
            apply_carry_over_rules(*source_file_data, source_uaa_file, *dest_file_data, dest_uaa_file);
        // The source's text and tree go before the text to be written is read back with a tree of its
        // own: that text and that tree take their memory.
        yaml::Tree room = std::move(source_file_data->tree);
        source_file_data.reset();
        save_yaml_file(dest_uaa_file, text_to_save(*dest_file_data, plan, std::move(room)).text);
    } catch (const CarryOverError& error) {
        print_error_line(error.what());
        return 1;
    } catch (const DocumentError& error) {
        print_error_line("uaa-restore: " + display_path(dest_uaa_file) + ": " + error.what());
        return 1;
    } catch (const std::exception& error) {
        print_error_line(std::string("uaa-restore: ") + error.what());
        return 1;
    }
    return 0;
}

}  // namespace

#ifdef _WIN32
// The wide command line: a path in any script reaches the file functions as it was typed.
int wmain(int argc, wchar_t** argv) { return run({argv + 1, argv + argc}); }
#else
int main(int argc, char** argv) { return run({argv + 1, argv + argc}); }
#endif

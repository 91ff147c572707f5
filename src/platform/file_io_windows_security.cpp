/*
 * Loads advapi32's security functions at run time and uses them to read and set an open file's
 * access list (DACL), and to test whether the file's owner is the process's token user or its
 * default owner. security_library loads the library once per process, and security_function looks
 * up a name in it on each call. read_security and read_token each ask first for the size, then
 * fill a string of that size, which serves as the byte buffer. A function that cannot be found
 * ends the call as a failure: GetLastError's value, or false.
 */
#include "platform/file_io_windows_security.h"

namespace {

HMODULE security_library() {
    // A function-local static is initialised once, so a failed load stays nullptr for the rest of
    // the run; the load searches System32 alone.
    static const HMODULE library = LoadLibraryExW(L"advapi32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return library;
}

template <typename Function>
Function security_function(const char* name) {
    const HMODULE library = security_library();
    if (library == nullptr) return nullptr;
    // The cast through void* turns GetProcAddress's FARPROC into the wanted pointer type; a name
    // that is not found still gives nullptr.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

// The part `kind` of the open object's security descriptor, in `descriptor`. 0 or the error.
DWORD read_security(HANDLE object, SECURITY_INFORMATION kind, std::string& descriptor) {
    using GetFunction = BOOL(WINAPI*)(HANDLE, SECURITY_INFORMATION, PSECURITY_DESCRIPTOR, DWORD, LPDWORD);
    const auto get = security_function<GetFunction>("GetKernelObjectSecurity");
    if (get == nullptr) return GetLastError();
    // The call without a buffer only reports the size it needs, so its expected failure is
    // ignored.
    DWORD size = 0;
    get(object, kind, nullptr, 0, &size);
    // A size still 0 means that first call failed for some other reason, whose error is returned.
    if (size == 0) return GetLastError();
    descriptor.assign(size, '\0');
    // The second call fills the zeroed buffer; `size` may be rewritten, but the string keeps the
    // first call's length.
    if (!get(object, kind, descriptor.data(), size, &size)) return GetLastError();
    return 0;
}

// The token's information of the class `kind` (TokenUser, TokenOwner), whose first member is a
// SID's address, or nothing.
bool read_token(TOKEN_INFORMATION_CLASS kind, std::string& information) {
    using OpenFunction = BOOL(WINAPI*)(HANDLE, DWORD, PHANDLE);
    using GetFunction = BOOL(WINAPI*)(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID, DWORD, PDWORD);
    const auto open = security_function<OpenFunction>("OpenProcessToken");
    const auto get = security_function<GetFunction>("GetTokenInformation");
    HANDLE token = nullptr;
    // The token is opened only once both functions are found, and is closed below on every path
    // after this line.
    if (open == nullptr || get == nullptr || !open(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    DWORD size = 0;
    get(token, kind, nullptr, 0, &size);
    // With size 0 the information is left empty, and the read below is false without a second
    // call.
    information.assign(size, '\0');
    const bool read = size != 0 && get(token, kind, information.data(), size, &size);
    CloseHandle(token);
    return read;
}

}  // namespace

DWORD read_access_list(HANDLE file, std::string& access_list) {
    return read_security(file, DACL_SECURITY_INFORMATION, access_list);
}

DWORD write_access_list(HANDLE file, std::string& access_list) {
    using SetFunction = BOOL(WINAPI*)(HANDLE, SECURITY_INFORMATION, PSECURITY_DESCRIPTOR);
    const auto set = security_function<SetFunction>("SetKernelObjectSecurity");
    if (set == nullptr) return GetLastError();
    // The string's bytes are passed as the descriptor itself, so it must hold a whole descriptor,
    // such as read_access_list gives.
    return set(file, DACL_SECURITY_INFORMATION, access_list.data()) ? 0 : GetLastError();
}

bool is_own_file(HANDLE file) {
    using OwnerFunction = BOOL(WINAPI*)(PSECURITY_DESCRIPTOR, PSID*, LPBOOL);
    using EqualFunction = BOOL(WINAPI*)(PSID, PSID);
    const auto owner_of = security_function<OwnerFunction>("GetSecurityDescriptorOwner");
    const auto equal = security_function<EqualFunction>("EqualSid");
    std::string descriptor;
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (owner_of == nullptr || equal == nullptr || read_security(file, OWNER_SECURITY_INFORMATION, descriptor) != 0 ||
        !owner_of(descriptor.data(), &owner, &defaulted) || owner == nullptr) {
        return false;
    }
    // TOKEN_USER and TOKEN_OWNER each begin with the SID's address.
    for (const TOKEN_INFORMATION_CLASS kind : {TokenUser, TokenOwner}) {
        // A fresh buffer for each kind; the SID it points to lies inside it, so it must outlive
        // the comparison.
        std::string information;
        if (read_token(kind, information) && equal(owner, *reinterpret_cast<PSID*>(information.data()))) return true;
    }
    // Neither the token's user nor its default owner matched.
    return false;
}

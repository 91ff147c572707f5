if(NOT WINDOWS)
    set(SKIP "the \\\\?\\ prefix is the Windows way")
endif()
# With the \\?\ prefix a name may end in a space, which Windows paths otherwise drop: "dest.yml " is
# loaded and replaced, and no dest.yml is made beside it (Wine gives the file's final path
# without the space).
set(DEST_PATH "dest.yml ")
string(REPLACE "/" "\\" windows_work "Z:${WORK}")
set(ARGS "\\\\?\\${windows_work}\\${DEST_PATH}" "${SOURCE_PATH}")
set(CHECK "[ ! -e dest.yml ] || { echo a dest.yml was made; exit 1; }")

if(NOT WINDOWS)
    set(SKIP "the \\\\?\\ prefix is the Windows way")
endif()
# A destination whose full path is longer than MAX_PATH (260 characters), given with the \\?\ prefix,
# as is the source. Wine gives no final path for it, and the path is taken as it stands.
set(folder a_folder_with_a_name_of_sixty_characters_to_make_paths_long_)
set(DEST_PATH ${folder}/${folder}/${folder}/${folder}/${folder}/dest.yml)
string(REPLACE "/" "\\" windows_work "Z:${WORK}")
string(REPLACE "/" "\\" windows_dest "${DEST_PATH}")
set(ARGS "\\\\?\\${windows_work}\\${windows_dest}" "\\\\?\\${windows_work}\\${SOURCE_PATH}")

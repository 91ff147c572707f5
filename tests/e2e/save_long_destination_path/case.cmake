# A destination whose full path is longer than MAX_PATH (260 characters), given as a relative path:
# Windows takes it as the tool's manifest says it is aware of long paths (Wine takes it anyway).
set(folder a_folder_with_a_name_of_sixty_characters_to_make_paths_long_)
set(DEST_PATH ${folder}/${folder}/${folder}/${folder}/${folder}/dest.yml)

set(DEST_MODE 0444)
set(STDOUT "Error saving dest.yml: Permission denied\n")

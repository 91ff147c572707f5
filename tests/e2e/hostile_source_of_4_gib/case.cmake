# Offsets are 32 bits wide: a file of 4 GiB (a sparse one here) is refused by its size, before it is read.
set(SETUP "truncate -s 4G source.yml")
set(STDOUT "Error loading source.yml : it holds 4294967296 bytes: a text of 4 GiB or more cannot be read\n")

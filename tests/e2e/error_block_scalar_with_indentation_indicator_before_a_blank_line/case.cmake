set(STATUS 1)
set(STDERR "^uaa-restore: cannot carry login › branding into the destination dest.yml: the carried value ends with a block scalar, and the blank line at line 4 of the destination would change it\n$")

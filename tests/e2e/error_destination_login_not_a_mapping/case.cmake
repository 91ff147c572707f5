set(STATUS 1)
set(STDERR "in the destination dest.yml, login \\(line 1\\) is not a mapping")

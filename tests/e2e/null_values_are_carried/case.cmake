set(STATUS 1)
set(STDERR "oauth")

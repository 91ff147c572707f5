set(STATUS 1)
set(STDERR "the destination dest.yml \\(the mapping at line 1\\) has no oauth\n")

set(STATUS 1)
set(STDERR "the source source.yml \\(the mapping at line 1\\) has no login\n")

set(STATUS 1)
set(STDERR "\\(the mapping at line 8\\) has no oauth › client")

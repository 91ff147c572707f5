set(STATUS 1)
set(STDERR "^uaa-restore: in the destination dest.yml \\(the mapping at line 1\\), login comes through a merge key \\(<<\\) from the mapping at line 1; it cannot be changed in place\n$")

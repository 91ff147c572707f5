set(STATUS 1)
set(STDERR "^uaa-restore: the source source.yml \\(the mapping at line 2\\) has no login › mfa\n$")

set(STATUS 1)
set(STDERR "in the source source.yml, the top level \\(line 1\\) is not a mapping")

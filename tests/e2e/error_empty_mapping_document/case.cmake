set(STATUS 1)
set(STDERR "source source.yml .* has no login\n")

set(ARGS dest.yml source.yml no-such-file.yml)

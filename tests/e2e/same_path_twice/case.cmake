set(ARGS dest.yml dest.yml)

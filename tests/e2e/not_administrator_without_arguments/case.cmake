set(AS_USER 65534)
set(ARGS "")

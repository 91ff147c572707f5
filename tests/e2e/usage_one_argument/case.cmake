set(ARGS dest.yml)
set(STATUS 2)
set(STDERR "^usage: uaa-restore DESTINATION SOURCE \\(version [0-9]+\\.[0-9]+\\.[0-9]+\\)\n$")

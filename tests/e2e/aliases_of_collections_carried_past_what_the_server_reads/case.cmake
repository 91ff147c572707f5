# Each file holds fewer aliases of collections than the 50 the server's reader takes, but the
# destination with the carried mfa would hold 55: it is not written.
set(STATUS 1)
set(STDERR "^uaa-restore: dest.yml: the text to be written would hold 55 aliases of collections, past the 50 that the server's reader takes; nothing was written\n$")

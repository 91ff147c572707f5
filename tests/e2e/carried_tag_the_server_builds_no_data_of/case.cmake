# The server's reader builds data of the tags of YAML 1.1's types only: with the source's mfa and
# its tag !foo, the destination, which the server reads, would be a file it refuses.
set(STATUS 1)
set(STDERR "^uaa-restore: dest.yml: the text to be written would hold the tag !foo at line 3, column 8, of which the server's reader builds no data; nothing was written\n$")

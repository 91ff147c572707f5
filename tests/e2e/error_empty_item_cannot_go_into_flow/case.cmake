set(STATUS 1)
set(STDERR "^uaa-restore: cannot carry login › mfa into the destination dest.yml: the plain value \"\" cannot be written in a flow collection: quotes would change its type\n$")

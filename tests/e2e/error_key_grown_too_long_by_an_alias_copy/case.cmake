set(STATUS 1)
set(STDERR "^uaa-restore: cannot carry login › mfa from the source source.yml into the destination dest.yml: the key at line 5 of the source would grow past the 1024 characters an implicit key may hold, with its aliases copied or its tags written out in full\n$")

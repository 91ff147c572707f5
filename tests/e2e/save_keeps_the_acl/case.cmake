if(WINDOWS)
    set(SKIP "a POSIX ACL is the Linux way: Windows keeps a file's access rights in its security descriptor")
endif()
# The destination's ACL (the extended attribute system.posix_acl_access) gives a user more than the
# mode shows: the new file has it too.
set(SETUP "setfacl -m u:daemon:r dest.yml && getfacl -c dest.yml > acl.before")
set(CHECK "getfacl -c dest.yml | diff acl.before - && getfacl -c dest.yml | grep -x user:daemon:r--")

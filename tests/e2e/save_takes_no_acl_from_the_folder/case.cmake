if(WINDOWS)
    set(SKIP "a POSIX ACL is the Linux way")
endif()
# The folder has a default ACL, which a new file in it inherits, but the destination, made before,
# has no ACL: the new file that takes its place gives no more access than it did.
set(DEST_PATH conf/dest.yml)
set(SETUP "setfacl -d -m u:daemon:rw conf")
set(CHECK "getfacl -c conf/dest.yml; ! getfacl -c conf/dest.yml | grep -q daemon")

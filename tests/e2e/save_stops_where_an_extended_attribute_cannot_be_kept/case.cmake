if(WINDOWS)
    set(SKIP "extended attributes and capabilities are the Linux way")
endif()
# Root without CAP_SYS_ADMIN may read the destination's attribute of the security namespace but not
# give it to a new file: the save stops and the destination stays as it was, with its attribute,
# rather than be replaced by a file without it (it might be what guards the file).
set(SETUP "setfattr -n security.note -v x dest.yml")
set(WITHOUT_CAPABILITY sys_admin)
set(STDOUT "Error saving dest.yml: cannot keep the extended attribute security.note: Operation not permitted\n")
set(CHECK "test \"$(getfattr --only-values -n security.note dest.yml)\" = x")

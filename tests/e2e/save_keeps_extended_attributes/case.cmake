if(WINDOWS)
    set(SKIP "extended attributes are set the Linux way")
endif()
# An extended attribute of the user namespace, such as a program's note on the file, stays.
set(SETUP "setfattr -n user.note -v 'kept by the save' dest.yml")
set(CHECK "test \"$(getfattr --only-values -n user.note dest.yml)\" = 'kept by the save'")

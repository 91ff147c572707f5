# A shell32.dll that says no lies beside the tool, where a planted one would: the tool asks the
# system's, which says yes (Wine's says yes to everyone), and restores.
if(WINDOWS)
    set(PLANTED_SHELL32 not_admin)
else()
    set(SKIP "a Windows case")
endif()

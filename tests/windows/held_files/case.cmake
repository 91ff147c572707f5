# The tool runs while file_holder holds one of its files, as an antivirus scanner would. Set by the
# test: HELD (source, dest, or new: each new file of the tool's, the temporary one, grabbed as it
# appears, as a scanner grabs new files, and held until the tool has ended), SHARE (none, or read: what the holder lets others do), HOLD (brief:
# from before the tool starts until half a second after it asks whether it runs as an
# administrator, just before it opens its files; long: until the tool has ended, far past its
# wait), FAILURE (the line the tool prints, empty where it restores), HOLDER (file_holder.exe).
#
# A brief hold ends well within the tool's two seconds of waiting, and a long one only when the
# check has seen the tool end while the file was still held: neither depends on how fast the
# machine is. The holder says when it holds the file, and when it has let go, with files; the
# stand-in for shell32.dll says when the tool asks it.
set(SHELL32 admin_telling_when_asked)
set(wait_for "i=0; until [ -e \$flag ]; do i=\$((i+1)); [ \$i -le 1200 ] || exit 1; sleep 0.05; done")
if(HOLD STREQUAL "brief")
    set(hold "500 asked")
else()
    set(hold 120000)
endif()
if(HELD STREQUAL "new")
    set(holding "--new .uaa-restore. ${SHARE}")
else()
    set(holding "${HELD}.yml ${SHARE} ${hold}")
endif()
string(CONCAT SETUP "${EMULATOR_COMMAND} '${HOLDER}' ${holding} </dev/null >holder.log 2>&1 & "
                    "flag=holding; ${wait_for}; [ ! -e failed ]")
set(CHECK "flag=released; ${wait_for}")
if(HOLD STREQUAL "long")
    set(CHECK "[ ! -e released ] || { echo the holder let go before the tool ended; exit 1; }; touch release; ${CHECK}")
endif()
# No other program can open the tool's new file: the holder holds none of them.
if(HELD STREQUAL "new")
    string(APPEND CHECK "; [ ! -s held ] || { echo the holder held; cat held; exit 1; }")
endif()
if(FAILURE)
    set(STDOUT "${FAILURE}\n")
    set(UNCHANGED ON)
endif()

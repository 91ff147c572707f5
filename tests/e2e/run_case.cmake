# Runs uaa-restore on one fixture case and checks what it did.
#
# A case is a folder holding dest.yml and source.yml (either may be missing) and, optionally:
#   expected.yml   the destination byte for byte after the run, with LF line endings; without it the
#                  destination must be left exactly as it was
#   case.cmake     settings, which may depend on WINDOWS (set when the tool is the Windows build):
#                  DEST_PATH, SOURCE_PATH (where dest.yml and source.yml are put in the work folder,
#                  folders made; default dest.yml, source.yml), ARGS (default "DEST_PATH
#                  SOURCE_PATH"), STATUS (default 0), STDOUT (the exact standard output, default
#                  empty), STDERR (a regular expression the standard error must match, default:
#                  empty), CONSOLE (both streams go to a terminal; STDOUT is then what it shows),
#                  DEST_MODE (permission bits to give the destination), AS_USER (run through setpriv
#                  as this unprivileged user id), WITHOUT_CAPABILITY (run through setpriv as root
#                  without this capability, such as dac_override), SHELL32 (Windows: run with this stand-in for
#                  shell32.dll in the system folder, where the tool looks for it: not_admin,
#                  without_is_user_an_admin or failing_to_load), PLANTED_SHELL32 (Windows: this
#                  stand-in lies beside the tool, where a planted one would), DEST_SYMLINK (the destination is a symbolic link to real.yml
#                  beside it), DISK (the size of a small file system mounted, for this case, at
#                  disk/ in the work folder, such as 16k: fixtures may be put there), SETUP (a shell
#                  command run in the work folder first), CHECK (a shell command run in the work
#                  folder after the tool, to look at what the run left that the files' text does
#                  not show, such as a file's attributes or links: its failure fails the case, and
#                  what it printed is shown), UNCHANGED (the destination must be left as it was, though
#                  the case has an expected.yml), SKIP (why the case does not apply: it is not run).
#                  SETUP and CHECK may run a Windows program, such as cmd /c attrib, through
#                  ${EMULATOR_COMMAND}: the emulator as the words of a shell command. Wine's own
#                  exit fault (below) may fail a Windows program after it has done its work: such a
#                  command is best judged by what it printed (attrib FILE | grep ...), not by its status.
#
# The Windows build ends every line it writes and prints with CR LF: expected.yml is written with
# LF and turned into CR LF here; STDOUT and STDERR are written with LF, and every line break of the
# output is checked to be the platform's.
#
# Called with -DTOOL=<executable> -DCASE=<case folder> -DWORK=<empty work folder> [-DEMULATOR=...]
# [-DWINDOWS=ON -DSHELL32_STUBS=<folder of the stand-ins> -DWINE_SHELL32=<a copy of Wine's own>].
set(DEST_PATH dest.yml)
set(SOURCE_PATH source.yml)
set(STATUS 0)
set(STDOUT "")
set(STDERR "^$")
list(JOIN EMULATOR " " EMULATOR_COMMAND)
if(EXISTS ${CASE}/case.cmake)
    include(${CASE}/case.cmake)
endif()
if(SKIP)
    message(STATUS "case skipped: ${SKIP}")
    return()
endif()
if(NOT DEFINED ARGS)
    set(ARGS ${DEST_PATH} ${SOURCE_PATH})
endif()

set(outside ${WORK}/..)
file(REMOVE_RECURSE ${outside}/tool)
# Makes the work folder afresh: the fixtures, the symbolic link, the set-up, the mode.
macro(prepare_work_folder)
    if(EXISTS ${WORK}/disk)
        execute_process(COMMAND umount ${WORK}/disk ERROR_QUIET)  # left mounted by a run that was stopped
    endif()
    file(REMOVE_RECURSE ${WORK})
    file(REMOVE ${outside}/dest.before ${outside}/expected.yml ${outside}/stdout ${outside}/stderr)
    file(MAKE_DIRECTORY ${WORK})
    if(DISK)
        file(MAKE_DIRECTORY ${WORK}/disk)
        execute_process(COMMAND mount -t tmpfs -o size=${DISK} tmpfs ${WORK}/disk RESULT_VARIABLE mount_status)
        if(NOT mount_status EQUAL 0)
            message(FATAL_ERROR "cannot mount a file system of ${DISK} at ${WORK}/disk")
        endif()
    endif()
    foreach(name dest source)
        if(EXISTS ${CASE}/${name}.yml)
            string(TOUPPER ${name} variable)
            get_filename_component(folder ${WORK}/${${variable}_PATH} DIRECTORY)
            file(MAKE_DIRECTORY ${folder})
            file(COPY_FILE ${CASE}/${name}.yml ${WORK}/${${variable}_PATH})
        endif()
    endforeach()
    set(dest_file ${WORK}/${DEST_PATH})
    if(DEST_SYMLINK)
        get_filename_component(folder ${dest_file} DIRECTORY)
        file(RENAME ${dest_file} ${folder}/real.yml)
        file(CREATE_LINK real.yml ${dest_file} SYMBOLIC)
        set(link ${dest_file})
        set(dest_file ${folder}/real.yml)
    endif()
    if(SETUP)
        execute_process(COMMAND sh -c "${SETUP}" WORKING_DIRECTORY ${WORK} RESULT_VARIABLE setup_status)
        if(NOT setup_status EQUAL 0)
            message(FATAL_ERROR "the setup (${SETUP}) failed: ${setup_status}")
        endif()
    endif()
    if(EXISTS ${dest_file})
        file(COPY_FILE ${dest_file} ${outside}/dest.before)
    endif()
    if(DEST_MODE)
        execute_process(COMMAND chmod ${DEST_MODE} ${dest_file})
    endif()
    if(AS_USER)
        execute_process(COMMAND chmod -R a+rwX ${WORK})
    endif()
endmacro()
prepare_work_folder()

set(tool ${TOOL})
# Wine prefers its own shell32 to a file of that name unless told otherwise.
set(system_shell32 $ENV{WINEPREFIX}/drive_c/windows/system32/shell32.dll)
# Puts a shell32.dll in the system folder in one step: the programs of other cases, which Wine
# gives its own shell32 all the same, still open the file there, and must never find half of one.
macro(put_system_shell32 file)
    file(COPY_FILE ${file} ${system_shell32}.new)
    file(RENAME ${system_shell32}.new ${system_shell32})
endmacro()
if(SHELL32)
    # The stand-in takes the place of Wine's own in the prefix for this run, one such case at a time
    # (a resource lock); the programs of other cases, not told otherwise, keep Wine's.
    put_system_shell32(${SHELL32_STUBS}/shell32_${SHELL32}.dll)
    set(ENV{WINEDLLOVERRIDES} "$ENV{WINEDLLOVERRIDES};shell32=n,b")
endif()
if(PLANTED_SHELL32)
    file(MAKE_DIRECTORY ${outside}/tool)
    file(COPY_FILE ${TOOL} ${outside}/tool/uaa-restore.exe)
    file(COPY_FILE ${SHELL32_STUBS}/shell32_${PLANTED_SHELL32}.dll ${outside}/tool/shell32.dll)
    set(tool ${outside}/tool/uaa-restore.exe)
    set(ENV{WINEDLLOVERRIDES} "$ENV{WINEDLLOVERRIDES};shell32=n,b")
endif()
set(command ${EMULATOR} ${tool} ${ARGS})
if(AS_USER)
    set(command setpriv --reuid=${AS_USER} --regid=${AS_USER} --clear-groups -- ${command})
endif()
if(WITHOUT_CAPABILITY)
    set(command setpriv --bounding-set=-${WITHOUT_CAPABILITY} --inh-caps=-all -- ${command})
endif()
if(CONSOLE)
    # script runs the command on a pseudo-terminal and passes on what the terminal shows.
    set(line "")
    foreach(word ${command})
        string(REPLACE "'" "'\\''" word "${word}")
        string(APPEND line " '${word}'")
    endforeach()
    set(command script --quiet --return --command "${line}" /dev/null)
endif()
# Wine 8 on glibc 2.36 sometimes breaks in its own process exit, after the program has ended:
# ld.so asserts and the status is 127. Under an emulator, only that, with the program's own output
# complete or absent, runs the case again, at most twice; any other failure fails the case at once.
set(wine_exit_fault "Inconsistency detected by ld.so: dl-fini.c: 87: _dl_fini: Assertion `ns != LM_ID_BASE || i == nloaded' failed!")
foreach(attempt 1 2 3)
    if(attempt GREATER 1)
        prepare_work_folder()
    endif()
    # Into files: the output CMake reads turns CR LF into LF, the files keep the bytes.
    execute_process(COMMAND ${command} WORKING_DIRECTORY ${WORK} INPUT_FILE /dev/null
                    OUTPUT_FILE ${outside}/stdout ERROR_FILE ${outside}/stderr RESULT_VARIABLE status)
    file(READ ${outside}/stdout out)
    file(READ ${outside}/stderr err)
    if(CONSOLE)
        # What a person reads: without the terminal's control sequences and carriage returns.
        string(ASCII 27 escape)
        string(REGEX REPLACE "${escape}\\[[0-9;?]*[A-Za-z]" "" out "${out}")
        string(REPLACE "\r" "" out "${out}")
    endif()
    # Wine's own error messages (its `err` channel is on) are no output of the program's: they are
    # set apart, and shown when the case fails.
    set(wine_errors "")
    if(EMULATOR)
        foreach(stream out err)
            string(REGEX MATCHALL "(^|\n)[0-9a-f]+:err:[^\n]*" lines "${${stream}}")
            string(REGEX REPLACE "(^|\n)[0-9a-f]+:err:[^\n]*\n?" "\\1" ${stream} "${${stream}}")
            string(APPEND wine_errors ${lines})
        endforeach()
    endif()
    if(NOT EMULATOR OR NOT status EQUAL 127 OR attempt EQUAL 3)
        break()
    endif()
    string(FIND "${out}${err}" "${wine_exit_fault}" fault_at)
    if(fault_at EQUAL -1)
        break()
    endif()
    string(REPLACE "${wine_exit_fault}\n" "" own_out "${out}")
    string(REPLACE "${wine_exit_fault}\n" "" own_err "${err}")
    if(NOT (own_out STREQUAL "" OR own_out STREQUAL STDOUT) OR NOT (own_err STREQUAL "" OR own_err MATCHES "${STDERR}"))
        break()
    endif()
    message(STATUS "Wine's own exit failed after the program ended (status 127, ${wine_exit_fault}): "
                   "the case is run again (${attempt} of 2)")
endforeach()
if(SHELL32)
    put_system_shell32(${WINE_SHELL32})
endif()
set(faults "")
if(NOT "${status}" STREQUAL "${STATUS}")
    string(APPEND faults "status ${status}, expected ${STATUS}\n")
endif()
if(NOT "${out}" STREQUAL "${STDOUT}")
    string(APPEND faults "standard output:\n${out}expected:\n${STDOUT}\n")
endif()
if(NOT "${err}" MATCHES "${STDERR}")
    string(APPEND faults "standard error:\n${err}expected to match: ${STDERR}\n")
endif()
if(NOT CONSOLE)
    foreach(stream stdout stderr)
        file(READ ${outside}/${stream} bytes HEX)
        string(REGEX MATCHALL ".." bytes "${bytes}")
        set(previous "")
        foreach(byte ${bytes})
            if(byte STREQUAL "0a" AND (previous STREQUAL "0d") STREQUAL (NOT WINDOWS))
                string(APPEND faults "a line of the ${stream} output does not end with the platform's line break\n")
                break()
            endif()
            set(previous ${byte})
        endforeach()
    endforeach()
endif()
if(EXISTS ${CASE}/expected.yml AND NOT UNCHANGED)
    set(want ${CASE}/expected.yml)
    if(WINDOWS)
        file(READ ${want} text)
        string(REPLACE "\n" "\r\n" text "${text}")
        set(want ${outside}/expected.yml)
        file(WRITE ${want} "${text}")
    endif()
elseif(EXISTS ${outside}/dest.before)
    set(want ${outside}/dest.before)
else()
    set(want "")
endif()
if(want)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${want} ${dest_file} RESULT_VARIABLE differs)
    if(differs)
        execute_process(COMMAND diff -u ${want} ${dest_file} OUTPUT_VARIABLE difference)
        string(APPEND faults "the destination differs from ${want}:\n${difference}\n")
    endif()
elseif(EXISTS ${dest_file})
    string(APPEND faults "a destination was created\n")
endif()
if(DEST_SYMLINK AND NOT IS_SYMLINK ${link})
    string(APPEND faults "the symbolic link was replaced by a file\n")
endif()
if(CHECK)
    execute_process(COMMAND sh -c "${CHECK}" WORKING_DIRECTORY ${WORK} INPUT_FILE /dev/null
                    OUTPUT_VARIABLE check_output ERROR_VARIABLE check_output RESULT_VARIABLE check_status)
    if(NOT check_status EQUAL 0)
        string(APPEND faults "the check (${CHECK}) failed: ${check_status}\n${check_output}")
    endif()
endif()
# Wine's ReplaceFileW, given no backup name, leaves rf*.tmp where it cannot move the old file away.
file(GLOB_RECURSE leftovers ${WORK}/.uaa-restore.* ${WORK}/rf*.tmp)
if(leftovers)
    string(APPEND faults "temporary files left behind: ${leftovers}\n")
endif()
if(DISK)
    execute_process(COMMAND umount ${WORK}/disk)
endif()
if(faults AND wine_errors)
    string(APPEND faults "Wine's own error messages:${wine_errors}\n")
endif()
if(faults)
    message(FATAL_ERROR "${faults}")
endif()

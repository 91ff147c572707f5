# ACTION=start: makes a fresh Wine prefix in WINE_FOLDER and starts its server, to stay up until
# ACTION=stop. WINEPREFIX and HOME point into WINE_FOLDER. A copy of the prefix's shell32.dll is kept
# in WINE_FOLDER.
if(ACTION STREQUAL "start")
    execute_process(COMMAND wineserver -k OUTPUT_QUIET ERROR_QUIET)
    file(REMOVE_RECURSE ${WINE_FOLDER})
    file(MAKE_DIRECTORY $ENV{WINEPREFIX} $ENV{HOME})
    # The server and the processes wineboot leaves running must not hold on to ctest's output.
    # wineboot runs without address randomization, as the cases do (see CMakeLists.txt).
    foreach(step "wineserver;-p" "setarch;-R;wineboot;-i")
        execute_process(COMMAND ${step} OUTPUT_FILE /dev/null ERROR_FILE /dev/null RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "${step} failed: ${status}")
        endif()
    endforeach()
    # Wine's own shell32.dll, put back after a case that stood a stand-in in its place.
    file(COPY_FILE $ENV{WINEPREFIX}/drive_c/windows/system32/shell32.dll ${WINE_FOLDER}/shell32.dll)
else()
    execute_process(COMMAND wineserver -k OUTPUT_QUIET ERROR_QUIET)
endif()

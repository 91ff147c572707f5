if(NOT WINDOWS)
    set(SKIP "Hidden and System are attributes of Windows files")
endif()
# A new file has none of the destination's attributes: it is given them before it takes its place. Wine's attrib takes one attribute at a time, and shows S before H; a Windows program's
# status under Wine may be that of Wine's exit fault, so what attrib shows is what counts.
set(attrib "${EMULATOR_COMMAND} cmd /c attrib")
set(SETUP "${attrib} +h dest.yml; ${attrib} +s dest.yml; ${attrib} dest.yml | grep -Eq '^A *S *H +Z:'")
set(CHECK "shown=\"$(${attrib} dest.yml)\"; echo \"$shown\"; echo \"$shown\" | grep -Eq '^A *S *H +Z:'")

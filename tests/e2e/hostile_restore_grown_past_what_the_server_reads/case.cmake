# A destination of 2 MB and a cors of 1.2 MB: the text to be written would hold more than the
# 3 MiB of characters that the server's reader takes (CRs too, where lines end with CR LF), and so
# it is not written.
set(SETUP "python3 -c \"import sys; open('dest.yml', 'a').write(('# ' + 'x' * 998 + '\\\\n') * 2000); open('source.yml', 'a').write('cors:\\\\n  note: ' + 'y' * 1200000 + '\\\\n')\"")
set(STATUS 1)
if(WINDOWS)
    set(STDERR "^uaa-restore: dest.yml: the text to be written would hold 3204056 characters, past the 3145728 that the server's reader takes; nothing was written\n$")
else()
    set(STDERR "^uaa-restore: dest.yml: the text to be written would hold 3202050 characters, past the 3145728 that the server's reader takes; nothing was written\n$")
endif()

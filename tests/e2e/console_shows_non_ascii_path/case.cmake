# Standard output to a terminal: on Windows the console is given wide text, which it shows whatever
# its code page (here 437, which has neither the dash nor the Japanese).
set(CONSOLE ON)
set(SOURCE_PATH "Zürich – 日本.yml")
set(STDOUT "Error loading Zürich – 日本.yml : no YAML document\n")

# Standard output to a pipe: the path in UTF-8, whatever the code page.
set(SOURCE_PATH "ältere Einstellungen – 🙂 日本.yml")
set(STDOUT "Error loading ältere Einstellungen – 🙂 日本.yml : no YAML document\n")

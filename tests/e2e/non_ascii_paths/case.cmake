# Names outside any code page, one beyond the Basic Multilingual Plane (a UTF-16 surrogate pair).
set(DEST_PATH "Einstellungen für Zürich/uaa 日本.yml")
set(SOURCE_PATH "vorher 🙂.yml")

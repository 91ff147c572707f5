# An explicit key of 60,000 digits beside a good login, put before it.
set(SETUP "python3 -c \"import sys; sys.stdout.write('? ' + '1' * 60000 + '\\\\n: x\\\\n' + open('source.yml').read())\" > generated && mv generated source.yml")

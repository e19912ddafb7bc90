# Writes the package's machine-readable copyright file from LICENSE, so that
# the licence text lives in one place; the years are those of the releases
# in NEWS.
# cmake -DLICENSE=... -DNEWS=... -DOUTPUT=... -P copyright.cmake

file(STRINGS "${NEWS}" releases REGEX "^[0-9][^ ]* \\([0-9][0-9][0-9][0-9]-")
list(TRANSFORM releases REPLACE "^[^(]*\\(([0-9]+)-.*$" "\\1")
if(NOT releases)
  message(FATAL_ERROR "NEWS: no release found")
endif()
list(SORT releases)
list(GET releases 0 first)
list(GET releases -1 last)
set(years "${first}")
if(NOT first STREQUAL last)
  set(years "${first}-${last}")
endif()

file(READ "${LICENSE}" license)
string(FIND "${license}" "Permission is hereby granted" start)
if(start LESS 0)
  message(FATAL_ERROR "LICENSE: no MIT permission notice found")
endif()
string(SUBSTRING "${license}" ${start} -1 notice)
string(STRIP "${notice}" notice)
# In the copyright format a licence text is indented by one space and an
# empty line is written as " .".
string(REPLACE "\n\n" "\n.\n" notice "${notice}")
string(REPLACE "\n" "\n " notice "${notice}")

file(WRITE "${OUTPUT}" "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Tavrelin
Upstream-Contact: the Tavrelin developers

Files: *
Copyright: ${years} the Tavrelin developers
License: Expat
 ${notice}
")

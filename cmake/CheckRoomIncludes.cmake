# cmake -DROOM=NAME -DALLOWED=A|B|... -DROOMS=DIR -DFILES=F1|F2|... [-DSTAMP=FILE]
#       -P CheckRoomIncludes.cmake
#
# Fails when one of FILES includes a header that another room exports
# (found under DIR/<room>/) and that room is neither ROOM nor one of
# ALLOWED, the rooms ROOM declares, in either form (#include "room/x.h" or
# #include <room/x.h>), and when one of FILES includes a path that climbs
# with "..": a header is named by its path under src/, so such an include
# only serves to go round the check. Headers no room exports (the standard
# library's, other libraries') are not looked at. Writes STAMP when clean.
cmake_minimum_required(VERSION 3.22)
string(REPLACE "|" ";" allowed "${ROOM}|${ALLOWED}")
string(REPLACE "|" ";" files "${FILES}")
file(GLOB rooms RELATIVE ${ROOMS} ${ROOMS}/*)

set(faults "")
foreach(source IN LISTS files)
  file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][^>\"]+[>\"]")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[^<\"]*[<\"]([^>\"]+)[>\"].*$" "\\1" header "${line}")
    if(header MATCHES "(^|/)\\.\\.(/|$)")
      string(APPEND faults "  ${source} includes \"${header}\", a path that climbs with \"..\" "
                           "(name a header by its path under src/)\n")
      continue()
    endif()
    set(exported_by "")
    foreach(room IN LISTS rooms)
      if(EXISTS ${ROOMS}/${room}/${header})
        list(APPEND exported_by ${room})
      endif()
    endforeach()
    if(NOT exported_by)
      continue()
    endif()
    set(declared FALSE)
    foreach(room IN LISTS exported_by)
      if(room IN_LIST allowed)
        set(declared TRUE)
      endif()
    endforeach()
    if(NOT declared)
      list(JOIN exported_by ", " owners)
      string(APPEND faults "  ${source} includes \"${header}\" of room ${owners}, "
                           "which room ${ROOM} does not declare\n")
    endif()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "A room includes only its own headers and those of the rooms it "
                      "names in indexcon_room():\n${faults}")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()

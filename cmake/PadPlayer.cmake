# Strips the player and pads it with zero bytes to LENGTH, at which a stream appended directly
# behind it must be found: its marker (14 bytes, behind the stream's first byte) wholly inside
# the payload window of WINDOW_LENGTH bytes from WINDOW_START. Fails when the stripped player is
# too long or holds the payload marker in the window, where the marker would be taken for an
# appended stream's. With MAXIMUM, also fails when the stripped player is longer than that.
# Usage: cmake -DINPUT=... -DOUTPUT=... -DLENGTH=... -DWINDOW_START=... -DWINDOW_LENGTH=...
#              -DSTRIP=... [-DMAXIMUM=...] -P PadPlayer.cmake

math(EXPR first "${WINDOW_START} - 1")
math(EXPR last "${WINDOW_START} + ${WINDOW_LENGTH} - 15")
if(LENGTH LESS first OR LENGTH GREATER last)
  message(FATAL_ERROR "the player length ${LENGTH} lies outside the payload window ${first}..${last}")
endif()
set(stripped "${OUTPUT}.stripped")
execute_process(COMMAND "${STRIP}" --strip-all -o "${stripped}" "${INPUT}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot strip ${INPUT}")
endif()
file(SIZE "${stripped}" size)
if(MAXIMUM AND size GREATER MAXIMUM)
  file(REMOVE "${stripped}")
  message(FATAL_ERROR "the stripped player has ${size} bytes, more than the ${MAXIMUM} allowed")
endif()
if(size GREATER LENGTH)
  file(REMOVE "${stripped}")
  message(FATAL_ERROR "the stripped player has ${size} bytes, more than the ${LENGTH} it must fit in")
endif()
# The marker is "OKVRLE-DNAMITA" (the stream signature with its pairs swapped); spelled here by
# its bytes so that this file holds no copy of it either.
set(marker "4f4b56524c452d444e414d495441")
if(size GREATER WINDOW_START)
  file(READ "${stripped}" bytes OFFSET ${WINDOW_START} HEX)
  string(FIND "${bytes}" "${marker}" found)
  # HEX text has two characters a byte; a match must start on a byte.
  if(NOT found EQUAL -1)
    math(EXPR odd "${found} % 2")
    if(odd EQUAL 0)
      file(REMOVE "${stripped}")
      message(FATAL_ERROR "the player holds the payload marker at or after byte ${WINDOW_START}")
    endif()
  endif()
endif()
execute_process(COMMAND truncate -s "${LENGTH}" "${stripped}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot pad ${stripped}")
endif()
file(RENAME "${stripped}" "${OUTPUT}")
file(CHMOD "${OUTPUT}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
     WORLD_READ WORLD_EXECUTE)

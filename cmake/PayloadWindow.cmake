# The payload window and the padded players' length, as the C++ code defines them in
# container/LocatePayload.h, read from there so that both builds and the code agree:
#   TARVOMI_PAYLOAD_WINDOW_START   the window's first byte
#   TARVOMI_PAYLOAD_WINDOW_LENGTH  its length in bytes
#   TARVOMI_PLAYER_LENGTH          the length both players are padded to
# Usage: include(PayloadWindow) with the repository's root as TARVOMI_ROOT.

set(header ${TARVOMI_ROOT}/container/LocatePayload.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header})
file(READ ${header} text)
foreach(pair "kPayloadWindowStart;TARVOMI_PAYLOAD_WINDOW_START"
             "kPayloadWindowLength;TARVOMI_PAYLOAD_WINDOW_LENGTH"
             "kPaddedPlayerLength;TARVOMI_PLAYER_LENGTH")
  list(GET pair 0 constant)
  list(GET pair 1 variable)
  if(NOT text MATCHES "${constant} = ([0-9']+);")
    message(FATAL_ERROR "${header} does not define ${constant}")
  endif()
  string(REPLACE "'" "" value "${CMAKE_MATCH_1}")
  set(${variable} ${value})
endforeach()

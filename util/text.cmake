# String, switch, number and path functions.  GCDNums sits in a source of its own: zuvomake
# carries only that one, in its own form.
set(ZUVO_GCD_SRCS
  ${CMAKE_CURRENT_LIST_DIR}/text_gcd.cpp)
set(ZUVO_TEXT_SRCS
  ${CMAKE_CURRENT_LIST_DIR}/text_words.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_switch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_number.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_path.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_ask.cpp
  ${ZUVO_GCD_SRCS})
zuvo_library(zuvo_text SOURCES ${ZUVO_TEXT_SRCS} LIBS zuvo_olmfile zuvo_status)

zuvo_test(quicktime_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/quicktime_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/quicktime_sound_test.cpp LIBS zuvo_quicktime)
zuvo_test(quicktime_damage_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/quicktime_damage_test.cpp LIBS zuvo_quicktime)

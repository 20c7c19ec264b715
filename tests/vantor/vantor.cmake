zuvo_test(vantor_format_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/format_test.cpp LIBS zuvo_vantor)
zuvo_test(vantor_trees_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/trees_test.cpp LIBS zuvo_vantor zuvo_test_vant_writer)
zuvo_test(vantor_frame_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/frame_test.cpp LIBS zuvo_vantor zuvo_test_vant_writer)
zuvo_test(vantor_dpcm_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/dpcm_test.cpp LIBS zuvo_vantor zuvo_test_vant_writer)
zuvo_test(vantor_library_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/library_test.cpp
  LIBS zuvo_vantor zuvo_soundenc zuvo_test_vant_writer)
zuvo_test(vantor_property_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/property_test.cpp LIBS zuvo_vantor zuvo_test_vant_writer)
zuvo_test(vantor_damage_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/damage_test.cpp
  LIBS zuvo_vantor zuvo_soundenc zuvo_test_vant_writer)

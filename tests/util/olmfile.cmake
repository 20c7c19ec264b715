zuvo_test(olmfile_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/olmfile_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/olmfile_model_test.cpp LIBS zuvo_olmfile ZLIB::ZLIB)

zuvo_test(rla_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/rla_test.cpp LIBS zuvo_rla)

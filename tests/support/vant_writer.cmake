# Writer and painter of Vantor fixtures (tests only, never shipped).
zuvo_library(zuvo_test_vant_writer SOURCES ${CMAKE_CURRENT_LIST_DIR}/vant_writer.cpp)

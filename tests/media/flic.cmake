# The FLIC reader and writer: fixtures from tests/media/flic_tool.py (the published layout),
# round trips, and Pillow's reading of what we write.
zuvo_test(flic_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/flic_read_test.cpp ${CMAKE_CURRENT_LIST_DIR}/oflic_test.cpp
  LIBS zuvo_flic)

# Output files of every kind, read back by our readers, Pillow and mjpegtools.
zuvo_test(ogfile_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ogfile_test.cpp LIBS zuvo_ogfile TIMEOUT 900)

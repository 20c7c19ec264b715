# The status window and the worker dialog, over the window layer.
set(ZUVO_STATUS_SRCS
  ${CMAKE_CURRENT_LIST_DIR}/status.cpp
  ${CMAKE_CURRENT_LIST_DIR}/olm_dialog.cpp)
zuvo_library(zuvo_status SOURCES ${ZUVO_STATUS_SRCS} LIBS zuvo_window)

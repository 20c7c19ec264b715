# The service threads, the sound sinks with the choice of output and the feed: part of the
# container (olmutil carries them too, but never starts a thread or opens a sink there).
set(ZUVO_SERVICE_SRCS
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zuvo_sink.cpp)
list(APPEND ZUVO_CONTAINER_SRCS ${ZUVO_SERVICE_SRCS})
target_sources(zuvo_container PRIVATE ${ZUVO_SERVICE_SRCS})
target_link_libraries(zuvo_container PUBLIC zuvo_sounddec)

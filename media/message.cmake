# The message helper that the conversion layer's inputs share.
set(ZUVO_MEDIA_MESSAGE_SRCS ${CMAKE_CURRENT_LIST_DIR}/message.cpp)
list(APPEND ZUVO_MEDIA_SRCS ${ZUVO_MEDIA_MESSAGE_SRCS})
zuvo_library(zuvo_media_message SOURCES ${ZUVO_MEDIA_MESSAGE_SRCS})

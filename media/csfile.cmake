# The compressed sound track writer: sound chunks of Vantor tracks.  olmutil exports it.
set(ZUVO_CSFILE_SRCS
  ${CMAKE_CURRENT_LIST_DIR}/csfile/cs_chunks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/csfile/csfile.cpp)
list(APPEND ZUVO_MEDIA_SRCS ${ZUVO_CSFILE_SRCS})
zuvo_library(zuvo_csfile SOURCES ${ZUVO_CSFILE_SRCS} LIBS zuvo_huff zuvo_soundenc zuvo_media_input zuvo_text zuvo_olmfile zuvo_support)

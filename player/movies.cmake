# The player's built-in movies: the committed logo, embedded in the program, and the demo clip
# that `make play` shows, made at build time by our compressor.
if(TARGET zuvo_make)
  add_executable(make_movie ${CMAKE_CURRENT_LIST_DIR}/movies/make_movie.cpp)
  target_include_directories(make_movie PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(make_movie PRIVATE zuvo_make zuvo_compress zuvo_plane)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/demo.zuv
    COMMAND make_movie demo ${CMAKE_BINARY_DIR}/demo.zuv
    DEPENDS make_movie VERBATIM)
  # Sanitizer trees make it only when asked: no test plays it, and compressing it under a
  # sanitizer takes minutes.
  if(ZUVO_SANITIZE OR ZUVO_TSAN)
    add_custom_target(demo_movie DEPENDS ${CMAKE_BINARY_DIR}/demo.zuv)
  else()
    add_custom_target(demo_movie ALL DEPENDS ${CMAKE_BINARY_DIR}/demo.zuv)
  endif()
endif()

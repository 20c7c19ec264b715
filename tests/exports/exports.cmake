# Each shared library exports exactly the functions listed beside this file (checked in the
# plain tree: the sanitizer trees do not build the libraries).
if(ZUVO_SANITIZE OR ZUVO_TSAN)
  return()
endif()
foreach(lib olmutil zuvomake)
  add_test(NAME exports_${lib}
    COMMAND ${CMAKE_COMMAND} -DLIB=$<TARGET_FILE:${lib}>
            -DEXPECTED=${CMAKE_CURRENT_LIST_DIR}/${lib}.txt -P ${CMAKE_SOURCE_DIR}/cmake/check_exports.cmake)
endforeach()

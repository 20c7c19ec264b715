# Installs the tools into a temporary prefix and builds a C program against the installed
# headers and libraries through pkg-config alone.
find_program(ZUVO_PKG_CONFIG pkg-config)
# A sanitizer build's libraries need its runtime in the client, so only the plain build runs it.
if(TARGET zuvoplay AND ZUVO_PKG_CONFIG AND NOT ZUVO_SANITIZE AND NOT ZUVO_TSAN)
  add_test(NAME install_test
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/install_test.sh ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_LIST_DIR}/install_client.c
            ${CMAKE_C_COMPILER})
  set_tests_properties(install_test PROPERTIES TIMEOUT 120
    ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy")
endif()

add_test(NAME setup_test COMMAND ${CMAKE_CURRENT_LIST_DIR}/setup_test.sh ${CMAKE_SOURCE_DIR})

# Installs the tools into a temporary prefix and builds C programs against the installed
# headers and libraries through pkg-config alone.
find_program(ZUVO_PKG_CONFIG pkg-config)
# A sanitizer build's libraries need its runtime in the client, so only the plain build runs it;
# the list of declared functions comes from gcc.
if(TARGET zuvoplay AND ZUVO_PKG_CONFIG AND NOT ZUVO_SANITIZE AND NOT ZUVO_TSAN AND CMAKE_C_COMPILER_ID STREQUAL "GNU")
  add_test(NAME install_test
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/install_test.sh ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_LIST_DIR}
            ${CMAKE_C_COMPILER})
  set_tests_properties(install_test PROPERTIES TIMEOUT 120
    ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy")
endif()

add_test(NAME setup_test COMMAND ${CMAKE_CURRENT_LIST_DIR}/setup_test.sh ${CMAKE_SOURCE_DIR})
add_test(NAME readme_install_test COMMAND ${CMAKE_CURRENT_LIST_DIR}/readme_install_test.sh ${CMAKE_SOURCE_DIR})

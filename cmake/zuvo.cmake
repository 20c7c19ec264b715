# Helper functions shared by every CMake fragment of the project.
#
# A module area keeps its sources in a list variable (for example ZUVO_CONTAINER_SRCS, with
# absolute paths) and builds a static library from it for the player and the tests with
# zuvo_library().  The shared libraries compile the same lists again with their own
# ZUVO_BUILD_* definition (cmake/deliverables.cmake), so each carries its own process-wide state
# and its own exports.

# Sources that do not exist (yet) are left out with a warning, so that one area's unfinished
# list never stops the whole tree from configuring.
function(zuvo_existing_sources out)
  set(kept)
  foreach(src IN LISTS ARGN)
    if(EXISTS ${src} OR NOT IS_ABSOLUTE ${src})
      list(APPEND kept ${src})
    else()
      message(WARNING "missing source left out: ${src}")
    endif()
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

# zuvo_x86_sources(list FLAGS -msse2 ... SOURCES a_sse2.cpp ...): appends SIMD files written
# for x86 to a source list, each compiled with its own target flags, when the build carries
# x86 SIMD code (ZUVO_SIMD_X86); otherwise leaves the list as it is.
function(zuvo_x86_sources out)
  cmake_parse_arguments(ARG "" "" "FLAGS;SOURCES" ${ARGN})
  if(ZUVO_SIMD_X86)
    set_source_files_properties(${ARG_SOURCES} PROPERTIES COMPILE_OPTIONS "${ARG_FLAGS}")
    set(${out} ${${out}} ${ARG_SOURCES} PARENT_SCOPE)
  endif()
endfunction()

function(zuvo_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  zuvo_existing_sources(srcs ${ARG_SOURCES})
  if(srcs)
    # Built when a program that needs it is: the shared libraries compile the sources anew, so
    # a build of the deliverables alone makes only the libraries the player links.
    add_library(${name} STATIC EXCLUDE_FROM_ALL ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS} Threads::Threads)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_LIBS} Threads::Threads)
  endif()
endfunction()

# zuvo_test(name [THREADED] SOURCES a_test.cpp ... LIBS lib ...): one GoogleTest executable run
# by CTest.  THREADED marks a test whose code runs threads (label "threads"); a ThreadSanitizer
# build makes only those by default, the others stay defined but unbuilt.
function(zuvo_test name)
  cmake_parse_arguments(ARG "THREADED" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  zuvo_existing_sources(srcs ${ARG_SOURCES})
  if(NOT srcs)
    return()
  endif()
  if(ZUVO_TSAN AND NOT ARG_THREADED)
    add_executable(${name} EXCLUDE_FROM_ALL ${srcs})
  else()
    add_executable(${name} ${srcs})
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  # ThreadSanitizer runs threaded code 5-15 times slower: the same limits would only measure
  # how busy the machine is.
  if(ZUVO_TSAN)
    math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 3")
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "ZUVO_SOURCE_DIR=${CMAKE_SOURCE_DIR};SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy")
  if(ARG_THREADED)
    set_tests_properties(${name} PROPERTIES LABELS threads)
  endif()
endfunction()

# zuvo_bench(name SOURCES ... LIBS ...): a Google Benchmark program under bench/.
function(zuvo_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark Threads::Threads)
endfunction()

# zuvo_fuzz(name SOURCES ... LIBS ... SEEDS dir): a libFuzzer target; .ci/run runs each briefly.
function(zuvo_fuzz name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${CMAKE_SOURCE_DIR}/fuzz/fuzz_asan_options.cpp)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} Threads::Threads)
endfunction()

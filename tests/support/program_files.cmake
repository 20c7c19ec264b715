# Test-only program files: ELF sections and a minimal Windows program file with string tables.
zuvo_library(zuvo_test_program_files SOURCES ${CMAKE_CURRENT_LIST_DIR}/program_files.cpp)

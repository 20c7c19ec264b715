# Decoded SNR and coded bytes per second of the sound codec over test signals: a measuring
# tool, not a benchmark (scripts/run-benches.sh does not run it) and never installed.
add_executable(sound_quality ${CMAKE_CURRENT_LIST_DIR}/sound_quality.cpp)
target_include_directories(sound_quality PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(sound_quality PRIVATE zuvo_soundenc zuvo_sounddec)

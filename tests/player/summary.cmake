# Without a display the summary of /S goes to standard output.
if(TARGET zuvoplay)
  add_test(NAME player_summary_cli_test
    COMMAND sh -c "\"$1\" /S \"$2\" 2>/dev/null" _ $<TARGET_FILE:zuvoplay> ${CMAKE_SOURCE_DIR}/player/movies/logo.zuv)
  set_tests_properties(player_summary_cli_test PROPERTIES TIMEOUT 60
    ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy"
    PASS_REGULAR_EXPRESSION "^Zuvo Playback Summary\n\nVideo: 224 x 252 at 10.0 frames/sec\nTotal frames: 1\n\nTotal frames played: 1\n.*\nBlitting style: [^\n]+\nVideo mode: [0-9]+ x [0-9]+ at [0-9]+ bits\n$")
endif()

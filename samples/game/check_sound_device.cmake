# Runs the sample as on a player's machine, with no OpenAL Soft back end named: neither OpenAL Soft
# nor ALSA says anything on standard error, the tone plays on whatever output opens, and on a
# machine without sound output one line says that sound is off and why.
#   cmake -DGAME=<vorz_game> -DWORK=<empty folder to run in> -P check_sound_device.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=ALSOFT_DRIVERS SDL_VIDEODRIVER=offscreen
                        SDL_AUDIODRIVER=dummy ${GAME} -render null -frames 10 -exec beep -data ${WORK}/data
                WORKING_DIRECTORY ${WORK} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE result)
message("${out}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the game ended with ${result}: ${err}")
endif()
if(err MATCHES "ALSA lib|AL lib")
  message(FATAL_ERROR "the sound libraries wrote to standard error:\n${err}")
endif()
if(NOT out MATCHES "beep playing")
  message(FATAL_ERROR "the tone did not play")
endif()
string(REGEX MATCHALL "Sound is off: " silent "${out}")
list(LENGTH silent lines)
if(lines GREATER 1)
  message(FATAL_ERROR "${lines} lines say that sound is off")
endif()

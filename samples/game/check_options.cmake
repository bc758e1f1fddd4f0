# Runs the sample with bad and odd command lines on the device that draws nothing: a bad value
# ends it at once with a message and a non-zero status, an unknown switch is warned about, a
# data folder where nothing can be written says the settings were not saved, what a command
# given with -exec prints reaches standard output while the console view is closed, and the
# game's commands given bad words say so and go on.
#   cmake -DGAME=<vorz_game> -DWORK=<empty folder to run in> -P check_options.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

# Runs the game with the arguments; sets status and text (standard output and error).
function(run_game)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
                          ALSOFT_DRIVERS=null ${GAME} -render null ${ARGN}
                  WORKING_DIRECTORY ${WORK} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE result
                  TIMEOUT 60)
  set(status ${result} PARENT_SCOPE)
  set(text "${out}${err}" PARENT_SCOPE)
endfunction()

foreach(bad "-frames;abc" "-frames;-3" "-frames" "-render;glide" "-level;../Cfg/console" "-level;")
  run_game(${bad})
  if(status EQUAL 0 OR NOT text MATCHES "vorz_game: ")
    message(FATAL_ERROR "'${bad}' ended with ${status}: ${text}")
  endif()
endforeach()

run_game(-frames 2 -data ${WORK}/data -colour blue)
if(NOT status EQUAL 0 OR NOT text MATCHES "unknown argument \"-colour\"")
  message(FATAL_ERROR "unknown switch: ${status}: ${text}")
endif()

file(WRITE ${WORK}/file "a file where a folder belongs")
run_game(-frames 2 -data ${WORK}/file/data)
if(NOT text MATCHES "settings not saved")
  message(FATAL_ERROR "unwritable data folder: ${status}: ${text}")
endif()

run_game(-frames 2 -data ${WORK}/data -exec help)
if(NOT status EQUAL 0 OR NOT text MATCHES "Help :\n" OR NOT text MATCHES "\n screenshot - ")
  message(FATAL_ERROR "-exec help: ${status}: ${text}")
endif()

# The game's commands check their words: each bad one says why and does nothing. (One "after" runs
# them all: a ";" would split the line into arguments here.)
set(commands "hold w many, hold w 0, hold nokey 3, hold w+ 3, scriptvar door nothing, scriptvar ../door open, ")
string(APPEND commands "scriptvar door uses")
run_game(-frames 3 -data ${WORK}/data -level rooms -exec "after \"${commands}\"")
foreach(said "hold: FRAMES must be a whole number from 1 to [0-9]+, not \"many\""
              "hold: FRAMES must be a whole number from 1 to [0-9]+, not \"0\""
              "hold: no key \"nokey\"" "hold: no key \"\""
              "scriptvar: no int variable \"nothing\" of a script object \"door\""
              "scriptvar: no int variable \"open\" of a script object \"../door\"" "scriptvar door.uses = 0")
  if(NOT text MATCHES "${said}")
    message(FATAL_ERROR "the game did not say \"${said}\": ${status}: ${text}")
  endif()
endforeach()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "bad commands ended the game: ${status}: ${text}")
endif()

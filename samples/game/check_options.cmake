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

foreach(bad "-frames;abc" "-frames;-3" "-frames" "-render;glide" "-level;../Cfg/console" "-level;"
            "-campath;0" "-campath;4" "-campath;1:1" "-campath;2:" "-campath;x" "-campath")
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
# a run's commands: a ";" would split the line into arguments here.)
set(runs "hold w many, hold w 0, hold nokey 3, hold w+ 3, scriptvar door nothing, scriptvar ../door open, scriptvar door uses"
         "campos 1 x 3, shoot 0 1 0 0 0 0, entpos 99 1 2 3, weather 2 0, playerinput q 3, breaking -1")
set(text_of_runs "")
foreach(commands IN LISTS runs)
  run_game(-frames 3 -data ${WORK}/data -level rooms -exec "after \"${commands}\"")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "bad commands ended the game: ${status}: ${text}")
  endif()
  string(APPEND text_of_runs "${text}")
endforeach()
foreach(said "hold: FRAMES must be a whole number from 1 to [0-9]+, not \"many\""
              "hold: FRAMES must be a whole number from 1 to [0-9]+, not \"0\""
              "hold: no key \"nokey\"" "hold: no key \"\""
              "scriptvar: no int variable \"nothing\" of a script object \"door\""
              "scriptvar: no int variable \"open\" of a script object \"../door\"" "scriptvar door.uses = 0"
              "campos: \"x\" is not a number" "shoot: the direction has no length"
              "entpos: no entity \"99\"" "weather: \"2\" is neither 0 nor 1" "playerinput: no key 'q'"
              "breaking: SECONDS must be more than 0")
  if(NOT text_of_runs MATCHES "${said}")
    message(FATAL_ERROR "the game did not say \"${said}\": ${text_of_runs}")
  endif()
endforeach()

# Moves the player through the zones of the level "rooms" headless and reads what the sound driver
# was told ("soundlog"): nothing in room A, the rain loop started once on entering the open area and
# not again while there, nothing while paused (even when moved into room D meanwhile), the hum of
# room D once it plays on, and nothing back in room A.
#   cmake -DGAME=<vorz_game> -DWORK=<empty folder to run in> -P check_ambience.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/sample_checks.cmake)

set(commands "hold - 20; after soundlog; after \"campos 25 1.7 14\"; hold - 30; after soundlog; hold - 30; ")
string(APPEND commands "after soundlog; after pause; after \"campos 65 1.7 3\"; hold - 30; after soundlog; ")
string(APPEND commands "after pause; hold - 30; after soundlog; after \"campos 2 1.7 5\"; hold - 30; after soundlog")
sample_run(300 "${commands}" -render null -level rooms)
string(REGEX MATCHALL "soundlog: [0-9]+ driver calls, sounds started:[^\n]*" logs "${out}")
set(expected "none" "1 Sounds/rain.wav" "none" "none" "1 Sounds/hum.wav" "none")
set(stretches "room A" "entering the open area" "staying in the open area" "paused, moved to room D"
              "playing on in room D" "back in room A")
list(LENGTH logs count)
list(LENGTH expected wanted)
if(NOT count EQUAL wanted)
  message(FATAL_ERROR "the sound log answered ${count} times, not ${wanted}: ${logs}")
endif()
math(EXPR last "${wanted} - 1")
foreach(i RANGE ${last})
  list(GET logs ${i} log)
  list(GET expected ${i} started)
  list(GET stretches ${i} stretch)
  if(NOT log MATCHES "sounds started: ${started}$")
    message(FATAL_ERROR "${stretch}: \"${log}\", not ${started} started")
  endif()
endforeach()

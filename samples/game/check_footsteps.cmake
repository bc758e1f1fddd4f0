# Walks the player in the level "rooms" headless and reads what the sound driver was told (the
# game's driver call log, "soundlog"): no footstep while standing, one a stride (0.75) while
# walking 3 m/s, none while the game is paused with W still held, and footsteps again once it
# plays on (the one cut short by the pause first).
#   cmake -DGAME=<vorz_game> -DWORK=<empty folder to run in> -P check_footsteps.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/sample_checks.cmake)

set(commands "hold - 20; after soundlog; hold w 100; after soundlog; after pause; hold w 100; after soundlog; ")
string(APPEND commands "after pause; hold w 60; after soundlog")
sample_run(300 "${commands}" -render null -level rooms)
string(REGEX MATCHALL "soundlog: [0-9]+ driver calls, sounds started:[^\n]*" logs "${out}")
list(LENGTH logs count)
if(NOT count EQUAL 4)
  message(FATAL_ERROR "the sound log answered ${count} times, not 4: ${logs}")
endif()
# The footsteps started in each stretch: standing, walking 1.6 s, paused, walking 0.96 s.
set(steps)
foreach(log IN LISTS logs)
  if(log MATCHES "sounds started: none")
    list(APPEND steps 0)
  elseif(log MATCHES "started: ([0-9]+) Sounds/step.wav$")
    list(APPEND steps ${CMAKE_MATCH_1})
  else()
    message(FATAL_ERROR "sounds other than footsteps: ${log}")
  endif()
endforeach()
message("footsteps: ${steps} (${logs})")
list(GET steps 0 standing)
list(GET steps 1 walking)
list(GET steps 2 paused)
list(GET steps 3 again)
# 4.8 m walked is six strides; 2.88 m three or four, after the footstep the pause cut short has
# played on.
if(NOT standing EQUAL 0 OR walking LESS 6 OR walking GREATER 7 OR NOT paused EQUAL 0 OR again LESS 4
   OR again GREATER 5)
  message(FATAL_ERROR "footsteps standing, walking, paused, walking again: ${steps}, not 0, 6, 0, 4 or 5")
endif()

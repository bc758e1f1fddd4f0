# The LAN game between two headless processes on 127.0.0.1 (MODE two), or host and guest in one
# process over the loopback driver (MODE one), both in the level "rooms". The host walks its player
# to (6, 1.7, 5) by script once the guest has joined and opens the door; the guest must see the
# walk, the host's player arrive within 0.05 of it, and the door open. With two processes the
# host's walk moves its level camera, and the guest, looking at the walk's end from (6, 1.2, 8),
# must see the test character standing there where its first shot showed the room behind; the host
# also moves one crate and breaks the other, and the guest's crates must follow. In one process the
# camera is the guest's player: the host must see it where the camera was put.
#   cmake -DGAME=<vorz_game> -DWORK=<empty folder> -DPORT=<udp port> -DMODE=two|one -P check_net.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/host ${WORK}/guest)
set(env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null)
# Both sides leave the walking player for the free camera, which netwalk moves.
set(script "freecam; netwalk 6 5 1; netdoor")

if(MODE STREQUAL "two")
  # A slower walk: the guest's first shot, typed at its start, comes long before the end. The host
  # runs 30 s of frames: a guest on a loaded machine can take many seconds to build its level and join.
  set(script "freecam; netwalk 6 5 3; netdoor; entpos 1 2 0.5 8; smash 0.7 1.5 2.1 0 -1 0")
  set(guest_script "freecam; campos 6 1.2 8; camlook 180 0; screenshot; netshot 6 5")
  # One pipeline runs both at once; the host prints little, so the guest, which never reads its
  # standard input, takes the host's output without it blocking. The host ends first (a guest
  # ends when its host has gone), so that nothing the host prints meets a closed pipe.
  execute_process(COMMAND ${CMAKE_COMMAND} -E chdir ${WORK}/host ${CMAKE_COMMAND} -E env ${env}
                          ${GAME} -render null -frames 1800 -data ${WORK}/host/data -level rooms -server ${PORT}
                          -exec "${script}"
                  COMMAND ${CMAKE_COMMAND} -E chdir ${WORK}/guest ${CMAKE_COMMAND} -E env ${env}
                          ${GAME} -frames 3600 -data ${WORK}/guest/data -level rooms -connect 127.0.0.1:${PORT}
                          -exec "${guest_script}"
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULTS_VARIABLE results TIMEOUT 240)
  file(READ ${WORK}/host/debug.log host_log)
  if(NOT host_log MATCHES "guest 1 joined from 127.0.0.1")
    message(FATAL_ERROR "the host never saw the guest join:\n${host_log}")
  endif()
else()
  execute_process(COMMAND ${CMAKE_COMMAND} -E chdir ${WORK}/host ${CMAKE_COMMAND} -E env ${env}
                          ${GAME} -render null -frames 150 -data ${WORK}/host/data -level rooms -server ${PORT}
                          -connect 127.0.0.1:${PORT} -exec "${script}; campos 3 1.7 8"
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULTS_VARIABLE results TIMEOUT 240)
  if(NOT out MATCHES "host last saw the guest at 3.00 1.70 8.00")
    message(FATAL_ERROR "the host did not see the guest where the camera was put:\n${out}\n${err}")
  endif()
endif()
foreach(result ${results})
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "a game ended with ${results}:\n${out}\n${err}")
  endif()
endforeach()

if(NOT out MATCHES "guest last saw the host at ([-0-9.]+) ([-0-9.]+) ([-0-9.]+); ([0-9]+) positions; door open")
  message(FATAL_ERROR "the guest did not see the host's player and the open door:\n${out}\n${err}")
endif()
set(seen ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3})
set(positions ${CMAKE_MATCH_4})
set(low 5.95 1.65 4.95)
set(high 6.05 1.75 5.05)
foreach(axis RANGE 2)
  list(GET seen ${axis} got)
  list(GET low ${axis} at_least)
  list(GET high ${axis} at_most)
  if(got LESS at_least OR got GREATER at_most)
    message(FATAL_ERROR "the guest saw the host's player end at ${seen}, not at 6 1.7 5:\n${out}")
  endif()
endforeach()
# The walk itself: positions between the start and the end were seen too.
string(REGEX MATCHALL "guest sees the host at [0-9.]+ " walk "${out}")
list(REMOVE_DUPLICATES walk)
list(LENGTH walk steps)
if(steps LESS 3 OR positions LESS 30)
  message(FATAL_ERROR "the guest saw ${steps} places and ${positions} positions of the host's walk:\n${out}")
endif()
message("the guest saw the host's player walk to ${seen} in ${positions} positions, and the door open")

if(MODE STREQUAL "two")
  if(NOT out MATCHES "guest sees crate 0 at 2.00 0.50 8.00" OR NOT out MATCHES "guest sees crate 1 broke")
    message(FATAL_ERROR "the guest's crates did not follow the host's (one moved, one broken):\n${out}")
  endif()
  message("the guest saw the host's crate moved and the other broken")
endif()

# The guest's two shots from (6, 1.2, 8) towards -z: the room's wall and floor before the host's
# player came, then the test character standing where the host's player arrived: its head box
# below the middle of the picture.
if(MODE STREQUAL "two" AND NOT out MATCHES "no GL context")
  include(${CMAKE_CURRENT_LIST_DIR}/sample_checks.cmake)
  set(character "308 272 342 298")
  screenshot_count_changed(${WORK}/guest/ScreenShoot01.tga ${WORK}/guest/ScreenShoot02.tga "${character}" drawn)
  if(NOT drawn EQUAL 884)
    message(FATAL_ERROR "only ${drawn} of 884 pixels (${character}) changed when the host's player arrived:\n${out}")
  endif()
  message("the host's player was drawn over ${drawn} pixels of ${character}")
endif()

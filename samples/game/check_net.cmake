# The LAN game between two headless processes on 127.0.0.1 (MODE two), or host and guest in one
# process over the loopback driver (MODE one). The host walks its player to (6, 1.7, 5) by script
# once the guest has joined and opens the door; the guest must see the walk, the host's player
# arrive within 0.05 of it, and the door open.
#   cmake -DGAME=<vorz_game> -DWORK=<empty folder> -DPORT=<udp port> -DMODE=two|one -P check_net.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/host ${WORK}/guest)
set(env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null)
set(script "netwalk 6 5 1; netdoor")

if(MODE STREQUAL "two")
  # One pipeline runs both at once; the host prints little, so the guest, which never reads its
  # standard input, takes the host's output without it blocking. The host ends first (a guest
  # ends when its host has gone), so that nothing the host prints meets a closed pipe.
  execute_process(COMMAND ${CMAKE_COMMAND} -E chdir ${WORK}/host ${CMAKE_COMMAND} -E env ${env}
                          ${GAME} -render null -frames 360 -data ${WORK}/host/data -server ${PORT} -exec "${script}"
                  COMMAND ${CMAKE_COMMAND} -E chdir ${WORK}/guest ${CMAKE_COMMAND} -E env ${env}
                          ${GAME} -render null -frames 3600 -data ${WORK}/guest/data -connect 127.0.0.1:${PORT}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULTS_VARIABLE results TIMEOUT 240)
  file(READ ${WORK}/host/debug.log host_log)
  if(NOT host_log MATCHES "guest 1 joined from 127.0.0.1")
    message(FATAL_ERROR "the host never saw the guest join:\n${host_log}")
  endif()
else()
  execute_process(COMMAND ${CMAKE_COMMAND} -E chdir ${WORK}/host ${CMAKE_COMMAND} -E env ${env}
                          ${GAME} -render null -frames 150 -data ${WORK}/host/data -server ${PORT}
                          -connect 127.0.0.1:${PORT} -exec "${script}"
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULTS_VARIABLE results TIMEOUT 240)
  if(NOT out MATCHES "host last saw the guest at 2.00 1.70 5.00")
    message(FATAL_ERROR "the host did not see the guest standing at the start:\n${out}\n${err}")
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

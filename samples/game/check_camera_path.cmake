# Runs a short camera path headless on the Direct3D device and checks its report, not its speed:
# every frame of the path counted, frames per second and every subsystem's time a non-negative
# figure, the level drawn (world and present times above zero), the camera at the path's last key,
# and the game ended right after the path. Bad "campath" commands get a console message and leave
# the running path alone.
#   cmake -DGAME=<vorz_game> -DWORK=<empty folder to run in> -P check_camera_path.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/sample_checks.cmake)

set(path_frames 40)
set(warm_up_frames 10)
sample_run(1000 "campath 4; campath 1 1" -campath 1:${path_frames})

set(number "[0-9]+\\.[0-9]+")
if(NOT out MATCHES "campath 1: ([0-9]+) frames in (${number}) s, (${number}) fps, median frame (${number}) ms, slowest (${number}) ms; reached its end at (-?${number}) (-?${number}) (-?${number})")
  message(FATAL_ERROR "no report of the path")
endif()
set(frames ${CMAKE_MATCH_1})
set(fps ${CMAKE_MATCH_3})
set(end "${CMAKE_MATCH_6} ${CMAKE_MATCH_7} ${CMAKE_MATCH_8}")
if(NOT frames EQUAL path_frames)
  message(FATAL_ERROR "${frames} frames timed, not ${path_frames}")
endif()
if(fps STREQUAL "0.00")
  message(FATAL_ERROR "no frame rate: ${fps}")
endif()
# Path 1 ends in room B looking back down the corridor.
if(NOT end STREQUAL "21.00 2.00 5.00")
  message(FATAL_ERROR "the camera ended at ${end}, not at the path's last key 21 2 5")
endif()

if(NOT out MATCHES "campath 1 ms a frame:([^\n]*)")
  message(FATAL_ERROR "no subsystem times")
endif()
set(times "${CMAKE_MATCH_1}")
foreach(subsystem other world terrain models grass effects physics sound scripts post present)
  if(NOT times MATCHES " ${subsystem} (${number})( |$)")
    message(FATAL_ERROR "no non-negative time for ${subsystem} in \"${times}\"")
  endif()
  set(ms_${subsystem} ${CMAKE_MATCH_1})
endforeach()
foreach(drawn world models present)
  if(ms_${drawn} STREQUAL "0.000")
    message(FATAL_ERROR "${drawn} took no time: the level was not drawn")
  endif()
endforeach()

string(REGEX MATCHALL "campath wants a path from 1 to 3" refused "${out}")
if(NOT refused)
  message(FATAL_ERROR "the bad campath commands were not refused")
endif()
math(EXPR all_frames "${warm_up_frames} + ${path_frames}")
if(NOT out MATCHES "\n${all_frames} frames drawn on the DX device")
  message(FATAL_ERROR "the game did not end with the path (${all_frames} frames)")
endif()
message("camera path checked: ${frames} frames at ${fps} fps;${times}")

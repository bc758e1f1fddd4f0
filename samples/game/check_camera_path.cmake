# Runs each camera path, squeezed into a few frames, headless on the Direct3D device and checks its
# report, not its speed: every frame of the path counted, frames per second and every subsystem's
# time a non-negative figure, the level drawn (world, models and present times above zero), the
# camera at the path's last key (paths 2 and 3 jump once on the way), and the game ended right
# after the path. Bad "campath" commands get a console message and leave the running path alone.
#   cmake -DGAME=<vorz_game> -DWORK=<empty folder to run in> -P check_camera_path.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/sample_checks.cmake)

set(path_frames 40)
set(warm_up_frames 10)
set(number "[0-9]+\\.[0-9]+")

# Runs the path and checks its report against the camera's end position "X Y Z" (two decimals).
function(check_path path end_expected commands)
  sample_run(1000 "${commands}" -campath ${path}:${path_frames})
  if(NOT out MATCHES "campath ${path}: ([0-9]+) frames in (${number}) s, (${number}) fps, median frame (${number}) ms, slowest (${number}) ms; reached its end at (-?${number}) (-?${number}) (-?${number})")
    message(FATAL_ERROR "no report of path ${path}")
  endif()
  set(frames ${CMAKE_MATCH_1})
  set(fps ${CMAKE_MATCH_3})
  set(end "${CMAKE_MATCH_6} ${CMAKE_MATCH_7} ${CMAKE_MATCH_8}")
  if(NOT frames EQUAL path_frames)
    message(FATAL_ERROR "path ${path}: ${frames} frames timed, not ${path_frames}")
  endif()
  if(fps STREQUAL "0.00")
    message(FATAL_ERROR "path ${path}: no frame rate")
  endif()
  if(NOT end STREQUAL end_expected)
    message(FATAL_ERROR "path ${path}: the camera ended at ${end}, not at the path's last key ${end_expected}")
  endif()

  if(NOT out MATCHES "campath ${path} ms a frame:([^\n]*)")
    message(FATAL_ERROR "path ${path}: no subsystem times")
  endif()
  set(times "${CMAKE_MATCH_1}")
  foreach(subsystem other world terrain models grass effects physics sound scripts post present)
    if(NOT times MATCHES " ${subsystem} (${number})( |$)")
      message(FATAL_ERROR "path ${path}: no non-negative time for ${subsystem} in \"${times}\"")
    endif()
    set(ms_${subsystem} ${CMAKE_MATCH_1})
  endforeach()
  foreach(drawn world models present)
    if(ms_${drawn} STREQUAL "0.000")
      message(FATAL_ERROR "path ${path}: ${drawn} took no time: the level was not drawn")
    endif()
  endforeach()

  math(EXPR all_frames "${warm_up_frames} + ${path_frames}")
  if(NOT out MATCHES "\n${all_frames} frames drawn on the DX device")
    message(FATAL_ERROR "path ${path}: the game did not end with the path (${all_frames} frames)")
  endif()
  message("camera path ${path} checked: ${frames} frames at ${fps} fps;${times}")
  set(out "${out}" PARENT_SCOPE)
endfunction()

# Path 1 ends in room B looking back down the corridor; 2 over the hill's grass; 3 in room D.
check_path(1 "21.00 2.00 5.00" "campath 4; campath 1 1")
if(NOT out MATCHES "campath wants a path from 1 to 3")
  message(FATAL_ERROR "the bad campath commands were not refused")
endif()
check_path(2 "110.00 11.00 30.00" "")
check_path(3 "62.00 2.00 8.50" "")

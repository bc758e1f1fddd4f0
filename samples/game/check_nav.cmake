# Runs the sample's walking character and radar on the builder level "rooms" and checks them:
# "navcheck" walks the character by the level's area path finder round the crate and the corner
# into room C, headless on the device that draws nothing, and again on "rooms_nodes" by the grid
# path finder; then a shot on the Direct3D device shows the radar in the top right corner with the
# player's mark at its centre and the character's straight ahead.
#   cmake -DGAME=<vorz_game> -DWORK=<empty folder to run in> -P check_nav.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/sample_checks.cmake)

foreach(level rooms rooms_nodes)
  sample_run(1 "navcheck" -render null -level ${level})
  if(NOT out MATCHES "nav check passed")
    message(FATAL_ERROR "the character's walk on ${level} failed its check")
  endif()
endforeach()

# The player at (24, 1.7, 12) looking along +z, the character standing at its start (24, 0, 16).
# The radar spans 160 pixels from (470, 10) and reaches 15 units from the player: 7.54 pixels a
# unit, so the player's mark lies at its centre (550, 88) and the character's 4 units ahead, up at
# (550, 58). The open area's east wall (x = 30) runs up the radar 45 pixels right of its centre.
sample_run(1 "campos 24 1.7 12; camlook 0 0; radar; screenshot" -level rooms)
if(NOT out MATCHES "radar shown")
  message(FATAL_ERROR "the console command \"radar\" did not show the radar")
endif()
set(shot ${WORK}/ScreenShoot01.tga)
function(expect_region region colour what)
  screenshot_count_unlike(${shot} "${region}" ${colour} unlike)
  if(NOT unlike EQUAL 0)
    message(FATAL_ERROR "${unlike} pixels of ${what} (${region}) are not ${colour}")
  endif()
endfunction()
expect_region("548 86 552 90" 00ff00 "the player's mark")
expect_region("548 56 552 60" 2020ff "the character's mark")
expect_region("472 10 515 11" ffffff "the radar's top edge left of the routes")
screenshot_count_unlike(${shot} "594 20 597 75" c0c0c0 unlike)
if(unlike EQUAL 165)
  message(FATAL_ERROR "the open area's east wall is missing from the radar (594 20 597 75)")
endif()
message("nav checked")

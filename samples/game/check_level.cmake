# Runs the sample headless on the Direct3D device with the builder level "rooms" and checks shots
# from fixed cameras: room A's lit walls, floor and ceiling at known pixels, the shut door in the
# corridor and, with the door open, the far room's wall behind it; from the open area the window
# shows room A; from room C the far room B is hidden by visibility (not marked), while A is
# marked through the open area and the window. Across the open area, the far characters stand as
# billboards in their flat colour.
#   cmake -DGAME=<vorz_game> -DWORK=<empty folder to run in> -P check_level.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/sample_checks.cmake)

set(commands "screenshot; door; screenshot; campos 3 1.7 15; camlook 180 0; screenshot; levelstats; ")
string(APPEND commands "campos 40 1.7 30; camlook 270 0; screenshot; levelstats; ")
string(APPEND commands "campos -0.5 1.7 14; camlook 0 0; screenshot")
sample_run(1 "${commands}" -level rooms)

# Every pixel of the region in the colour (blue, green and red hex).
function(expect_region shot region colour what)
  screenshot_count_unlike(${WORK}/${shot} "${region}" ${colour} unlike)
  if(NOT unlike EQUAL 0)
    message(FATAL_ERROR "${shot}: ${unlike} pixels of ${what} (${region}) are not ${colour}")
  endif()
endfunction()

# Room A from (2, 1.7, 5) looking along +x: the east wall, floor and ceiling in A's colours, the
# door shut in the corridor.
expect_region(ScreenShoot01.tga "100 170 250 230" 96c8ff "room A's lit east wall")
expect_region(ScreenShoot01.tga "400 330 600 380" 526e8c "room A's floor")
expect_region(ScreenShoot01.tga "200 20 500 100" 344659 "room A's ceiling")
expect_region(ScreenShoot01.tga "300 220 318 236" 285a8c "the shut door")
# The door open: room B's far wall through the corridor.
expect_region(ScreenShoot02.tga "300 220 318 236" 78e678 "room B through the open door")
# From the open area, looking at room A's north wall: A's walls through the window.
expect_region(ScreenShoot03.tga "180 205 300 235" 78a0cc "room A through the window")
# From room C: its own wall, and room B hidden by visibility.
expect_region(ScreenShoot04.tga "340 180 480 230" c878ff "room C's wall")
# From the open area's south side: the billboard standing 14.5 units ahead, and the far wall
# between it and its neighbour.
expect_region(ScreenShoot05.tga "300 215 340 236" 20a0f0 "the far character's billboard")
expect_region(ScreenShoot05.tga "245 215 285 270" cc9078 "the open area's far wall between billboards")
string(REGEX MATCHALL "marked [0-9]+ leaves, [0-9]+ models, zones[ 0-9]*" stats "${out}")
list(REMOVE_DUPLICATES stats) # the log and the console both print it
list(LENGTH stats count)
if(NOT count EQUAL 2)
  message(FATAL_ERROR "levelstats answered ${count} times: ${stats}")
endif()
list(GET stats 1 fromC)
if(NOT fromC MATCHES "zones 0 3 4$")
  message(FATAL_ERROR "from room C: \"${fromC}\"; expected zones 0 (through the window), 3 and 4, not 2")
endif()
message("level checked: ${stats}")

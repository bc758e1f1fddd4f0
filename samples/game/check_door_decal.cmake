# Runs the sample headless on the Direct3D device with the builder level "rooms", shoots a mark onto
# the corridor's door with the console command "shoot", opens the door and shuts it again: the mark
# is cut out of the door's brush model, so it leaves with the door and comes back with it.
#   cmake -DGAME=<vorz_game> -DWORK=<empty folder to run in> -P check_door_decal.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/sample_checks.cmake)

# From (11, 1.5, 5) looking along +x at the door's face x = 14: the half-unit mark lands around
# pixels (286..355, 214..267).
set(commands "campos 11 1.5 5; camlook 90 0; screenshot; shoot 11 1.5 5 1 0 0; screenshot; door; screenshot; door; screenshot")
sample_run(1 "${commands}" -level rooms)
if(NOT out MATCHES "shoot: door at 14.00 1.50 5.00, 1 decals")
  message(FATAL_ERROR "the shot did not lay a decal on the door: ${out}")
endif()

set(mark "290 218 350 238") # above the view's yellow line at row 240
screenshot_count_unlike(${WORK}/ScreenShoot01.tga "${mark}" 285a8c unlike_door)
screenshot_count_unlike(${WORK}/ScreenShoot02.tga "${mark}" 101010 unlike_mark)
if(NOT unlike_door EQUAL 0 OR NOT unlike_mark EQUAL 0)
  message(FATAL_ERROR "the mark's middle: ${unlike_door} pixels not the door before, ${unlike_mark} not the mark after")
endif()
# Door open: neither the door nor its mark where they stood.
screenshot_region(${WORK}/ScreenShoot03.tga "${mark}" open)
list(FILTER open INCLUDE REGEX "^(101010|285a8c)")
list(LENGTH open left_behind)
if(NOT left_behind EQUAL 0)
  message(FATAL_ERROR "${left_behind} pixels of the door or its mark stayed when the door opened")
endif()
# Door shut again: the marked door as it was.
screenshot_count_changed(${WORK}/ScreenShoot02.tga ${WORK}/ScreenShoot04.tga "176 80 464 400" changed)
if(NOT changed EQUAL 0)
  message(FATAL_ERROR "${changed} pixels of the shut door differ from the marked door before it opened")
endif()
message("door decal checked")

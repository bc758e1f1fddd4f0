# Runs the sample headless on the Direct3D device with the builder level "rooms" and checks shots
# of the grass on its hill, looking straight down from above the mask's western edge (x = 110):
# the upper half of the picture (east, where the mask grows grass) is covered with blades, the
# lower half (west, where it grows none) shows bare ground; with the grass switched off (console
# command "grass") the upper half is bare ground too and the lower half is unchanged.
#   cmake -DGAME=<vorz_game> -DWORK=<empty folder to run in> -P check_grass.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/sample_checks.cmake)

sample_run(1 "campos 110 11 20; camlook 90 -89; screenshot; grass; screenshot" -level rooms)
if(NOT out MATCHES "grass hidden")
  message(FATAL_ERROR "the console command \"grass\" did not switch the grass: ${out}")
endif()

set(drawn ${WORK}/ScreenShoot01.tga)
set(hidden ${WORK}/ScreenShoot02.tga)
set(east "0 0 640 200")
set(west "0 260 640 380")
# Bare ground where the mask grows nothing, with or without the grass.
foreach(shot ${drawn} ${hidden})
  screenshot_count_unlike(${shot} "${west}" 288c5a unlike)
  if(NOT unlike EQUAL 0)
    message(FATAL_ERROR "${shot}: ${unlike} pixels west of the mask's grass (${west}) are not ground")
  endif()
endforeach()
screenshot_count_unlike(${hidden} "${east}" 288c5a unlike)
if(NOT unlike EQUAL 0)
  message(FATAL_ERROR "${hidden}: ${unlike} pixels of the bare ground east (${east}) are not ground")
endif()
# Blades over most of the east with the grass drawn.
screenshot_count_unlike(${drawn} "${east}" 288c5a unlike)
if(unlike LESS 100000)
  message(FATAL_ERROR "${drawn}: only ${unlike} of 128000 pixels east (${east}) show blades")
endif()
message("grass checked")

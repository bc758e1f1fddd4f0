# Runs the builder level "rooms" headless on the Direct3D device and checks the open area's pool:
# its surface draws through the perturbed reflection pipeline, so with reflection on it shows the
# mirrored far wall (drawn first into the reflection target from the mirrored camera), and with
# the console command "reflection 0" the same shot shows the pool's own colour there instead.
#   cmake -DGAME=<vorz_game> -DWORK=<empty folder to run in> -P check_water.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/sample_checks.cmake)

# From the pool's south side (10, 1.7, 14) looking along +z and down at it, without the rain.
set(look "campos 10 1.7 14; camlook 0 -25; weather 1 0")
sample_run(1 "${look}; screenshot; reflection 0; screenshot; reflection 1; screenshot" -level rooms)
if(NOT out MATCHES "reflection off")
  message(FATAL_ERROR "the console command \"reflection\" did not switch the reflection off")
endif()
set(reflecting ${WORK}/ScreenShoot01.tga)
set(plain ${WORK}/ScreenShoot02.tga)
set(again ${WORK}/ScreenShoot03.tga)

# The middle of the pool mirrors the open area's far wall (its colour as seen straight on in
# check_level.cmake); without reflection it is the pool's own colour.
set(pool "260 150 380 190")
set(far_wall cc9078)
set(pool_colour 503018)
screenshot_count_unlike(${reflecting} "${pool}" ${far_wall} not_wall)
if(NOT not_wall EQUAL 0)
  message(FATAL_ERROR "${not_wall} pixels of the pool (${pool}) do not mirror the far wall (${far_wall})")
endif()
screenshot_count_unlike(${plain} "${pool}" ${pool_colour} not_pool)
if(NOT not_pool EQUAL 0)
  message(FATAL_ERROR "${not_pool} pixels of the pool (${pool}) are not its own colour with reflection off")
endif()
# Switched back on, the same picture as the first.
screenshot_count_changed(${reflecting} ${again} "0 0 640 480" changed)
if(NOT changed EQUAL 0)
  message(FATAL_ERROR "${changed} pixels differ with the reflection switched back on")
endif()
message("water checked")

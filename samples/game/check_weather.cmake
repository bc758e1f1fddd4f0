# Runs the builder level "rooms" headless on the Direct3D device and checks the open area's
# weather: its ceiling opens onto the sky (no level face is drawn there, the sky box shows through),
# and the rain over the pool draws its bright streaks; the console command "weather" switches both.
#   cmake -DGAME=<vorz_game> -DWORK=<empty folder to run in> -P check_weather.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/sample_checks.cmake)

# From the open area's far end (10, 1.7, 29) looking back along -z and a little up: the ceiling at
# the top of the picture, the rain's streaks over the far wall below it.
sample_run(1 "campos 10 1.7 29; camlook 180 20; weather 0 0; screenshot; weather 0 1; screenshot; weather 1 0; screenshot"
           -level rooms)
if(NOT out MATCHES "weather: sky 0, rain 1")
  message(FATAL_ERROR "the console command \"weather\" did not switch the rain on")
endif()
set(dry ${WORK}/ScreenShoot01.tga)
set(wet ${WORK}/ScreenShoot02.tga)
set(sky ${WORK}/ScreenShoot03.tga)

# Without the sky the open ceiling shows the frame's clear colour, not a level face; with it, the
# sky's colour.
set(ceiling "0 0 640 100")
screenshot_count_unlike(${dry} "${ceiling}" 302010 not_open)
if(NOT not_open EQUAL 0)
  message(FATAL_ERROR "${not_open} pixels of the ceiling (${ceiling}) are not open")
endif()
screenshot_count_unlike(${sky} "${ceiling}" dc783c not_sky)
if(NOT not_sky EQUAL 0)
  message(FATAL_ERROR "${not_sky} pixels of the ceiling (${ceiling}) do not show the sky")
endif()

# Rain: white streaks over the far wall, none without it.
set(wall "20 150 260 380")
screenshot_count_unlike(${dry} "${wall}" ffffff not_white_dry)
screenshot_count_unlike(${wet} "${wall}" ffffff not_white_wet)
screenshot_region(${dry} "${wall}" pixels)
list(LENGTH pixels area)
math(EXPR streaks_dry "${area} - ${not_white_dry}")
math(EXPR streaks_wet "${area} - ${not_white_wet}")
if(NOT streaks_dry EQUAL 0 OR streaks_wet LESS 200)
  message(FATAL_ERROR "streak pixels in ${wall}: ${streaks_dry} without rain, ${streaks_wet} with it")
endif()
message("weather checked: ${streaks_wet} streak pixels")

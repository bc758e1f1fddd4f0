# Runs the builder level "rooms" headless on the Direct3D device and checks the torch's fire: from
# the start, with the door ahead, bright flame pixels rise above the torch once the effect has run,
# none before, and they move between two looks a fifth of a second apart.
#   cmake -DGAME=<vorz_game> -DWORK=<empty folder to run in> -P check_fire.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/sample_checks.cmake)

sample_run(1 "screenshot; fire 1; screenshot; fire 0.2; screenshot" -level rooms)
if(NOT out MATCHES "fire: ran 30 steps")
  message(FATAL_ERROR "the console command \"fire\" did not run the effects")
endif()

# The door and its frame around and above the torch, below the view's yellow mark: brown, grey and
# the grey floor, nothing with the flame's red and green both high.
set(above_torch "290 245 350 300")
function(count_flame shot var)
  screenshot_region(${shot} "${above_torch}" pixels)
  list(FILTER pixels INCLUDE REGEX "^..[c-f].[f].")
  list(LENGTH pixels count)
  set(${var} ${count} PARENT_SCOPE)
endfunction()
count_flame(${WORK}/ScreenShoot01.tga unlit)
count_flame(${WORK}/ScreenShoot02.tga burning)
if(NOT unlit EQUAL 0 OR burning LESS 50)
  message(FATAL_ERROR "flame pixels above the torch (${above_torch}): ${unlit} before it burns, ${burning} after")
endif()
screenshot_count_changed(${WORK}/ScreenShoot02.tga ${WORK}/ScreenShoot03.tga "${above_torch}" flicker)
if(flicker LESS 20)
  message(FATAL_ERROR "the flame changed only ${flicker} pixels in a fifth of a second")
endif()
message("fire checked: ${burning} flame pixels, ${flicker} changed")

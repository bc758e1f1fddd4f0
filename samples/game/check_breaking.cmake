# Runs the builder level "rooms" headless on the Direct3D device and checks breaking, sparks and a
# pool: the console command "smash" shot at the nearer crate behind the start breaks it into pieces
# that fly and settle, with sparks flying back from where it was hit; "spill" spreads a dark pool on
# room A's floor ahead.
#   cmake -DGAME=<vorz_game> -DWORK=<empty folder to run in> -P check_breaking.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/sample_checks.cmake)

# Shots 1 to 3 look back at the crates (the ray meets the nearer one at x = 1.2), 4 and 5 down at
# the floor ahead before and after the pool has spread.
set(crates "campos 4 1.7 1.4; camlook -90 -15")
set(floor "campos 5 2 3; camlook 90 -40")
sample_run(1 "${crates}; screenshot; smash 4 0.5 0.7 -1 0 0; breaking 0.2; screenshot; breaking 3; screenshot; ${floor}; screenshot; spill 7 1 3; breaking 2; screenshot" -level rooms)
if(NOT out MATCHES "smash: hit 1.20 0.50 0.70, a crate broke" OR NOT out MATCHES "spill: a pool under")
  message(FATAL_ERROR "the console commands did not break the crate or spill the pool: ${out}")
endif()

# The crate's corner of the view: brown crate and floor, no yellow before; sparks after.
set(crate_region "100 200 320 410")
function(count_sparks shot var)
  screenshot_region(${shot} "${crate_region}" pixels)
  list(FILTER pixels INCLUDE REGEX "^..[e-f].ff")
  list(LENGTH pixels count)
  set(${var} ${count} PARENT_SCOPE)
endfunction()
count_sparks(${WORK}/ScreenShoot01.tga before)
count_sparks(${WORK}/ScreenShoot02.tga flying)
if(NOT before EQUAL 0 OR flying LESS 30)
  message(FATAL_ERROR "spark pixels at the crate (${crate_region}): ${before} before the shot, ${flying} after")
endif()
screenshot_count_changed(${WORK}/ScreenShoot01.tga ${WORK}/ScreenShoot03.tga "${crate_region}" broken)
if(broken LESS 500)
  message(FATAL_ERROR "the broken crate changed only ${broken} pixels")
endif()

# The pool: dark red on the floor ahead, none before.
expect_pool_spilt(${WORK}/ScreenShoot04.tga ${WORK}/ScreenShoot05.tga "300 250 500 400" "on the floor")
message("breaking checked: ${flying} spark pixels, ${broken} changed by the pieces, ${spilt} pool pixels")

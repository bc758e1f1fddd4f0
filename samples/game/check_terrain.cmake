# Runs the sample headless on the Direct3D device with the builder level "rooms" and checks shots
# of its hill terrain from inside the terrain's box: with the terrain drawn, the hill shows in the
# ground colour where it lies; with it switched off (console command "terrain") the same place shows
# the box's floor and far wall, and the picture above the hill is the same in both.
#   cmake -DGAME=<vorz_game> -DWORK=<empty folder to run in> -P check_terrain.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/sample_checks.cmake)

set(commands "campos 82 9 20; camlook 90 -20; screenshot; terrain; screenshot; terrain; screenshot")
sample_run(1 "${commands}" -level rooms)
if(NOT out MATCHES "terrain hidden.*terrain drawn")
  message(FATAL_ERROR "the console command \"terrain\" did not switch the terrain: ${out}")
endif()

# From (82, 9, 20) looking along +x and 20 degrees down, at the hill (top at (100, 8.4, 20)).
set(drawn ${WORK}/ScreenShoot01.tga)
set(hidden ${WORK}/ScreenShoot02.tga)
set(again ${WORK}/ScreenShoot03.tga)
function(expect_region shot region colour what)
  screenshot_count_unlike(${shot} "${region}" ${colour} unlike)
  if(NOT unlike EQUAL 0)
    message(FATAL_ERROR "${shot}: ${unlike} pixels of ${what} (${region}) are not ${colour}")
  endif()
endfunction()
expect_region(${drawn} "290 145 350 195" 288c5a "the hill's top")
expect_region(${drawn} "100 260 540 380" 288c5a "the hill's near slope")
expect_region(${hidden} "290 145 350 195" 909090 "the far wall behind the hill")
expect_region(${hidden} "100 260 540 380" 4f4f4f "the floor under the hill")
# Above the hill nothing changes, and the terrain switched on again draws the same picture.
foreach(region "0 0 640 80" "110 100 530 130")
  screenshot_count_changed(${drawn} ${hidden} "${region}" changed)
  if(NOT changed EQUAL 0)
    message(FATAL_ERROR "${changed} pixels above the hill (${region}) changed with the terrain hidden")
  endif()
endforeach()
screenshot_count_changed(${drawn} ${again} "0 120 640 240" changed)
if(NOT changed EQUAL 0)
  message(FATAL_ERROR "${changed} pixels differ with the terrain drawn again")
endif()
message("terrain checked")

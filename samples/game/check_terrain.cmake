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

# Runs the sample headless on the Direct3D device with the builder level "rooms", shoots a decal onto
# room A's east wall with the console command "shoot" and checks the shots before and after: the
# wall where the ray hits turns to the dark mark, and nothing else of the picture changes.
#   cmake -DGAME=<vorz_game> -DWORK=<empty folder to run in> -P check_decals.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/sample_checks.cmake)

# From (2, 1.7, 5) looking along +x; the ray from (2, 1.7, 2) hits the wall x = 10 eight units away,
# three to the right of the view's centre: the half-unit mark lands near pixel (476, 240).
set(commands "screenshot; shoot 2 1.7 2 1 0 0; screenshot")
sample_run(1 "${commands}" -level rooms)
if(NOT out MATCHES "shoot: surface [0-9]+ at 10.00 1.70 2.00, [1-9][0-9]* decals")
  message(FATAL_ERROR "the shot did not lay a decal on the east wall: ${out}")
endif()

set(before ${WORK}/ScreenShoot01.tga)
set(after ${WORK}/ScreenShoot02.tga)
# The middle of the mark: the lit wall before, the mark's colour after.
screenshot_count_unlike(${before} "468 234 485 246" 96c8ff unlike_wall)
screenshot_count_unlike(${after} "468 234 485 246" 101010 unlike_mark)
if(NOT unlike_wall EQUAL 0 OR NOT unlike_mark EQUAL 0)
  message(FATAL_ERROR "the mark's middle: ${unlike_wall} pixels not wall before, ${unlike_mark} not the mark after")
endif()
# Around the mark's box (456..498, 222..258) nothing changes: no stray fragment, nothing lost.
set(changed_around 0)
foreach(region "380 150 456 330" "498 150 580 330" "456 150 498 222" "456 258 498 330")
  screenshot_count_changed(${before} ${after} "${region}" changed)
  math(EXPR changed_around "${changed_around} + ${changed}")
endforeach()
if(NOT changed_around EQUAL 0)
  message(FATAL_ERROR "${changed_around} pixels changed away from the mark")
endif()
screenshot_count_changed(${before} ${after} "456 222 498 258" changed_mark)
message("decals checked: ${changed_mark} pixels marked")

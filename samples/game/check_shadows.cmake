# Runs the sample headless on the Direct3D device with the builder level "rooms", looks down at the
# crates behind the start in room A and switches the crate's directional shadow on with the console
# command "shadow 1": the floor beside the crate, away from the light, turns darker, and nothing of
# the picture changes away from it.
#   cmake -DGAME=<vorz_game> -DWORK=<empty folder to run in> -P check_shadows.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/sample_checks.cmake)

# From (4, 2.5, 4) looking down at the crate at (0.7, 0.5, 0.7): its shadow falls on the floor
# towards the camera, around pixels (240..365, 268..308).
set(commands "campos 4 2.5 4; camlook -135 -23; screenshot; shadow 1; screenshot")
sample_run(1 "${commands}" -level rooms)
if(NOT out MATCHES "shadow on")
  message(FATAL_ERROR "the shadow was not switched on: ${out}")
endif()

set(before ${WORK}/ScreenShoot01.tga)
set(after ${WORK}/ScreenShoot02.tga)
# Floor in the shadow: the lit floor before, darker in every channel after.
set(shadowed "250 292 330 298")
screenshot_count_unlike(${before} "${shadowed}" 526e8c unlike_floor)
if(NOT unlike_floor EQUAL 0)
  message(FATAL_ERROR "${unlike_floor} pixels under the shadow were not the lit floor before")
endif()
screenshot_region(${after} "${shadowed}" pixels)
set(not_darker 0)
foreach(pixel IN LISTS pixels)
  string(SUBSTRING ${pixel} 0 2 b)
  string(SUBSTRING ${pixel} 2 2 g)
  string(SUBSTRING ${pixel} 4 2 r)
  math(EXPR b "0x${b}")
  math(EXPR g "0x${g}")
  math(EXPR r "0x${r}")
  if(b GREATER 66 OR g GREATER 94 OR r GREATER 124) # 16 below the lit floor 8c6e52
    math(EXPR not_darker "${not_darker} + 1")
  endif()
endforeach()
if(NOT not_darker EQUAL 0)
  message(FATAL_ERROR "${not_darker} pixels under the shadow are not darker than the lit floor")
endif()
# In bands 60 pixels wide around the shadow's box (237..365, 268..308) nothing changes.
set(changed_around 0)
foreach(region "176 206 427 266" "176 310 427 370" "176 266 236 310" "367 266 427 310")
  screenshot_count_changed(${before} ${after} "${region}" changed)
  math(EXPR changed_around "${changed_around} + ${changed}")
endforeach()
if(NOT changed_around EQUAL 0)
  message(FATAL_ERROR "${changed_around} pixels changed away from the shadow")
endif()
screenshot_count_changed(${before} ${after} "236 266 367 310" changed_shadow)
message("shadows checked: ${changed_shadow} pixels darkened")

# Runs the sample headless on the Direct3D device with the builder level "rooms" and shadow maps
# on ("r_shadow 2"), looking down at the character in the lit room D, and checks two shadows of
# the character against the same view without them:
# - "entityshadows 1": the character is drawn into shadow maps from the lamps that light it and
#   the maps are laid on the floor: pixels there turn darker, none lighter, nothing changes around
#   them, and "entityshadows 0" gives back the first picture exactly;
# - "shadow 1": the character's projected directional shadow darkens the floor under it.
#   cmake -DGAME=<vorz_game> -DWORK=<empty folder to run in> -P check_entity_shadows.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/sample_checks.cmake)

# From (63.5, 3.2, 2) looking down at the character at (66, 0, 5), the flickering lamp on.
set(commands "r_shadow 2; r_apply; lighttime 0; campos 63.5 3.2 2; camlook 60 -35; screenshot; ")
string(APPEND commands "entityshadows 1; screenshot; entityshadows 0; screenshot; shadow 1; screenshot")
sample_run(1 "${commands}" -level rooms)
foreach(answer "entity shadows on" "entity shadows off" "shadow on")
  if(NOT out MATCHES "${answer}")
    message(FATAL_ERROR "no \"${answer}\" in: ${out}")
  endif()
endforeach()
set(plain ${WORK}/ScreenShoot01.tga)
set(mapped ${WORK}/ScreenShoot02.tga)
set(off_again ${WORK}/ScreenShoot03.tga)
set(projected ${WORK}/ScreenShoot04.tga)

# At least `least` pixels of the region darker after, none lighter, none changed around it; the
# darkened count in `var`.
function(expect_shadow before after region least what var)
  screenshot_count_darker(${before} ${after} "${region}" darker lighter)
  if(darker LESS ${least} OR NOT lighter EQUAL 0)
    message(FATAL_ERROR "${what} darkened ${darker} pixels of ${region} (at least ${least}) and lightened ${lighter}")
  endif()
  screenshot_count_changed_around(${before} ${after} "${region}" changed)
  if(NOT changed EQUAL 0)
    message(FATAL_ERROR "${changed} pixels changed around ${what}")
  endif()
  set(${var} ${darker} PARENT_SCOPE)
endfunction()

# The maps fall around the character's feet and beyond it, away from the lamps.
expect_shadow(${plain} ${mapped} "180 218 352 290" 1000 "the shadow maps" darker)
file(SHA256 ${plain} plain_hash)
file(SHA256 ${off_again} off_hash)
if(NOT plain_hash STREQUAL off_hash)
  message(FATAL_ERROR "entity shadows switched off did not give back the picture without them")
endif()
# The directional shadow lies under the character and towards the camera.
expect_shadow(${plain} ${projected} "128 228 304 316" 5000 "the shadow under the character" darker_under)
message("entity shadows checked: ${darker} pixels darkened by the maps, ${darker_under} under the character")

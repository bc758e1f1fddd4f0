# Runs the builder level "rooms" headless on the Direct3D device and checks its entities and
# lights: in the lit room D the flickering lamp changes the character's pixels between two light
# clock times, the orange lamp entity's spot brightens the floor under it, and the character
# drawn with the nearest lights differs from it drawn without the per-object light choice; then a
# saved game brings back every entity's position and angles exactly after they were moved.
#   cmake -DGAME=<vorz_game> -DWORK=<empty folder to run in> -P check_level_entities.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/sample_checks.cmake)

set(commands "campos 62 1.2 5; camlook 90 -10; lighttime 0; screenshot; lightstats; lighttime 0.2; screenshot; ")
string(APPEND commands "lightstats; ")
string(APPEND commands "vertexlight 0; screenshot; vertexlight 1; ")
string(APPEND commands "entinfo; save check; entpos 4 67 0 7; door; entinfo; load check; entinfo")
sample_run(1 "${commands}" -level rooms)

# From (62, 1.2, 5) along +x: the character's head box in the middle, the lamp's spot on the floor
# to the left, the floor beyond its reach on the right.
set(character "303 205 338 232")
set(spot "40 300 120 340")
set(bare_floor "590 250 630 270")
# The lamp (the first static light) is on at 0 s and off at 0.2 s; the blue spot stays on.
if(NOT out MATCHES "light clock 0: static lights 11, " OR NOT out MATCHES "light clock 0.2: static lights 01, ")
  message(FATAL_ERROR "the flickering lamp did not go from on to off between 0 and 0.2 s")
endif()
screenshot_count_changed(${WORK}/ScreenShoot01.tga ${WORK}/ScreenShoot02.tga "${character}" flicker)
if(flicker EQUAL 0)
  message(FATAL_ERROR "the flickering lamp going off changed no pixel of the character (${character})")
endif()
screenshot_count_changed(${WORK}/ScreenShoot02.tga ${WORK}/ScreenShoot03.tga "${character}" lit)
if(lit EQUAL 0)
  message(FATAL_ERROR "the character looks the same without the nearest lights (${character})")
endif()
screenshot_count_unlike(${WORK}/ScreenShoot01.tga "${bare_floor}" 4f4f4f unlit)
if(NOT unlit EQUAL 0)
  message(FATAL_ERROR "${unlit} pixels of the floor out of the spot (${bare_floor}) are not its flat colour 4f4f4f")
endif()
screenshot_count_unlike(${WORK}/ScreenShoot01.tga "${spot}" 4f4f4f brightened)
if(NOT brightened EQUAL 3200)
  message(FATAL_ERROR "the lamp's spot left floor pixels of ${spot} at their flat colour 4f4f4f")
endif()

# entinfo before the save, after the changes and after the load: six entities each time.
string(REGEX MATCHALL "entity [0-9]+ [a-z_]+ pos [^\n]*" lines "${out}")
list(LENGTH lines count)
if(NOT count EQUAL 18)
  message(FATAL_ERROR "expected three lists of six entities, got ${count} lines: ${lines}")
endif()
list(SUBLIST lines 0 6 saved)
list(SUBLIST lines 6 6 changed)
list(SUBLIST lines 12 6 loaded)
if(saved STREQUAL changed)
  message(FATAL_ERROR "moving the character and opening the door changed no entity: ${changed}")
endif()
if(NOT loaded STREQUAL saved)
  message(FATAL_ERROR "the load did not bring the entities back:\n saved ${saved}\n loaded ${loaded}")
endif()
if(NOT out MATCHES "Game 'check' loaded")
  message(FATAL_ERROR "the game was not loaded")
endif()
message("entities and lights checked: flicker ${flicker}, lit ${lit}, spot ${brightened} pixels; ${loaded}")

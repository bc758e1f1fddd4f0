# Shoots at the barrel in room C of the level "rooms" headless ("shot" is the left button) and
# counts the running effects after each ("breaking" runs them on and says how many there are; the
# sparks of a shot stay among them): a shot over it at the wall adds its sparks alone; the shot at
# the barrel adds sparks and the pool it leaks, which stays; a second shot spills no second pool.
# Then on the Direct3D device (where there is a GL context): the dark pool on the floor before the
# barrel, none before the shot.
#   cmake -DGAME=<vorz_game> -DWORK=<empty folder to run in> -P check_barrel.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/sample_checks.cmake)

# From 3 west of the barrel's face (x = 43), looking 20 degrees up, then 20 down onto its face.
set(commands "campos 40 1.7 27; camlook 90 20; shot; breaking 2; camlook 90 -20; shot; breaking 2; shot; breaking 2")
sample_run(1 "${commands}" -render null -level rooms)
string(REGEX MATCHALL "shot: the barrel [a-z ]+ at [-0-9.]+ [-0-9.]+ [-0-9.]+" shots "${out}")
string(REGEX MATCHALL "breaking: ran [0-9]+ steps, [0-9]+ effects" runs "${out}")
list(LENGTH runs count)
if(NOT count EQUAL 3)
  message(FATAL_ERROR "breaking answered ${count} times, not 3: ${runs}")
endif()
set(expected "breaking: ran 60 steps, 1 effects" "breaking: ran 60 steps, 3 effects"
             "breaking: ran 60 steps, 4 effects")
if(NOT runs STREQUAL expected)
  message(FATAL_ERROR "effects after the shots over, at and again at the barrel: ${runs}, not ${expected}")
endif()
# The shot meets the barrel's face 3 along and 1.09 down.
set(expected "shot: the barrel leaks at 43.00 0.61 27.00" "shot: the barrel was hit at 43.00 0.61 27.00")
if(NOT shots STREQUAL expected)
  message(FATAL_ERROR "the shots at the barrel said ${shots}, not ${expected}")
endif()

sample_run(1 "campos 40 1.7 27; camlook 90 -20; screenshot; shot; breaking 2; screenshot" -level rooms)
expect_pool_spilt(${WORK}/ScreenShoot01.tga ${WORK}/ScreenShoot02.tga "160 270 460 350" "before the barrel")
message("barrel checked: ${shots}; ${runs}; ${spilt} pool pixels")

# Plays the level "rooms" headless from the start spot to the car on foot, with held keys and mouse
# turns only: down room A to the shut door, F opens it, through the corridor into room B, along the
# long corridor through room D, up the passage's step onto the hill's terrain, round to the car;
# F gets in, W drives it on and F gets out again. Checks each stretch by where the game says the
# player (then the car) is: on each floor at its height, on the terrain past the seam with the
# brush floor rather than through it, and the car moving off with nothing left in its way.
#   cmake -DGAME=<vorz_game> -DWORK=<empty folder to run in> -P check_car_walk.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/sample_checks.cmake)

# Running covers about 0.095 a frame, walking 0.048; the mouse turns 0.15 degrees a pixel (600: a
# quarter turn, positive to the right). The start looks along +x.
set(commands "hold - 20; hold w+lshift 110; after where; hold f 1; hold - 30; after \"scriptvar door open\"; ")
string(APPEND commands "hold w+lshift 135; after where; look -600 0 1; hold w 63; look 600 0 1; after where; ")
string(APPEND commands "hold w+lshift 450; after where; hold w+lshift 150; after where; ")
string(APPEND commands "look 600 0 1; hold w 55; after where; ")
string(APPEND commands "hold f 1; hold - 10; after where; hold w 240; after where; hold f 1; hold - 20; after where")
sample_run(1400 "${commands}" -render null -level rooms)

if(NOT out MATCHES "scriptvar door.open = 1")
  message(FATAL_ERROR "F at the door did not open it")
endif()
said_positions(player walk)
list(LENGTH walk count)
if(NOT count EQUAL 7)
  message(FATAL_ERROR "the player said where it stood ${count} times, not 7: ${walk}")
endif()
# The body's centre is 0.9 above what it stands on; the terrain lies 0.4 to 0.5 high where walked.
expect_between("${walk}" 0 0 12 12.8 "ran down room A to the shut door")
expect_between("${walk}" 1 0 24.5 26 "through the open door into room B")
expect_between("${walk}" 2 2 7.8 8.2 "turned, walked to the long corridor's line, turned back")
expect_between("${walk}" 3 0 62 70 "along the long corridor into room D")
expect_between("${walk}" 3 1 0.87 0.93 "on room D's floor")
expect_between("${walk}" 4 0 81 84 "up the passage's step and on onto the hill")
expect_between("${walk}" 4 1 1.25 1.5 "on the terrain past its edge, not through it")
expect_between("${walk}" 5 2 4.5 6 "turned right and walked towards the car")
expect_between("${walk}" 5 1 1.25 1.5 "still on the terrain")
# Out of the car again: walking beside it, two metres to its left, on the terrain.
expect_between("${walk}" 6 0 80.5 81.5 "out beside the car")
expect_between("${walk}" 6 1 1.25 1.5 "out on the terrain")

if(NOT out MATCHES "in the car" OR NOT out MATCHES "out of the car")
  message(FATAL_ERROR "F beside the car did not put the player in it and out again")
endif()
# Parked at (83, 2) facing +z; W drives it on along +z, still going when let go of.
string(REGEX MATCHALL "car at [-0-9.]+ [-0-9.]+ [-0-9.]+, [0-9.]+ m/s" car "${out}")
list(LENGTH car count)
if(NOT count EQUAL 2)
  message(FATAL_ERROR "the car's place was said ${count} times, not 2: ${car}")
endif()
list(GET car 1 driven)
if(NOT driven MATCHES ", ([0-9.]+) m/s$" OR CMAKE_MATCH_1 LESS 2.0)
  message(FATAL_ERROR "the car was not going under W: ${driven}")
endif()
said_positions(car parked_driven)
expect_between("${parked_driven}" 0 2 1.5 2.5 "the car where it was parked")
expect_between("${parked_driven}" 1 2 6 40 "the car driven on a few metres")
expect_between("${parked_driven}" 1 1 0.9 3 "the car on the terrain")
message("walked from the start to the car on foot and drove it: ${walk}; ${car}")

# Plays the level "rooms" headless the way a player would, with keys, the mouse and its button fed
# through the input script ("hold", "look", "after"), and checks what the game says it did: the player
# starts walking at the start spot, walks 3 m/s along its view and is stopped by the shut door;
# shots with the left button at the crate behind the start wear down its hit points (its script's
# variable) until it breaks and falls out of the level, with sparks where each shot hit; a shot at
# the wall leaves a mark there; E carries and throws a crate, F opens the door (the walker then
# passes it) and gets into the car, which W drives, and out again.
#   cmake -DGAME=<vorz_game> -DWORK=<empty folder to run in> -P check_play.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/sample_checks.cmake)

# The walk: settled at the start, 60 frames of W (0.96 s), then W until long after the door.
sample_run(600 "hold - 20; after where; hold w 60; after where; hold w 400; after where" -render null -level rooms)
said_positions(player walk)
list(LENGTH walk count)
if(NOT count EQUAL 3)
  message(FATAL_ERROR "the player said where it stood ${count} times, not 3: ${walk}")
endif()
expect_between("${walk}" 0 0 1.99 2.01 "the start spot's x")
expect_between("${walk}" 0 1 0.87 0.93 "standing on room A's floor")
expect_between("${walk}" 0 2 4.99 5.01 "the start spot's z")
expect_between("${walk}" 1 0 4.7 5.05 "walked 3 m/s for 0.96 s")
expect_between("${walk}" 1 2 4.95 5.05 "walked straight along the view")
expect_between("${walk}" 2 0 13.6 13.75 "stopped by the shut door at x = 14")
expect_between("${walk}" 2 2 4.95 5.05 "stopped straight down the corridor")

# The shots: the mouse turns the view from the start (yaw 90, pitch 0; 0.15 degrees a pixel) to
# the far crate behind it (brush model 2, hit points 3) at yaw 204, pitch -19.95; three clicks of
# the left button, each a press and a release; then one at room A's north wall.
set(commands "hold - 20; look 760 133 1; hold mouse1 1; hold - 3; after \"scriptvar crate2 hitPoints\"; ")
string(APPEND commands "hold mouse1 1; hold - 3; after \"scriptvar crate2 hitPoints\"; ")
string(APPEND commands "hold mouse1 1; hold - 3; after \"scriptvar crate2 hitPoints\"; after \"breaking 0.01\"; after entinfo; ")
string(APPEND commands "after \"camlook 0 0\"; hold mouse1 1; hold - 3")
sample_run(80 "${commands}" -render null -level rooms)
string(REGEX MATCHALL "shot: crate2 [^\n]*" shots "${out}")
string(REGEX MATCHALL "scriptvar crate2.hitPoints = [0-9-]+" points "${out}")
message("shots: ${shots}; ${points}")
if(NOT shots MATCHES "^shot: crate2 hit at [^;]*, 2 hit points left;shot: crate2 hit at [^;]*, 1 hit points left;shot: crate2 broke at ")
  message(FATAL_ERROR "three shots at the crate did not wear it down and break it: ${shots}")
endif()
if(NOT points STREQUAL "scriptvar crate2.hitPoints = 2;scriptvar crate2.hitPoints = 1;scriptvar crate2.hitPoints = 0")
  message(FATAL_ERROR "the crate's script counted ${points}")
endif()
# Where the shots met the crate: on its face toward the start, about a metre up.
string(REGEX MATCH "broke at ([-0-9.]+) ([-0-9.]+) ([-0-9.]+)" broke "${shots}")
if(CMAKE_MATCH_1 LESS 0.2 OR CMAKE_MATCH_1 GREATER 1.25 OR CMAKE_MATCH_2 LESS 0.5 OR CMAKE_MATCH_2 GREATER 1.05
   OR CMAKE_MATCH_3 LESS 2.55 OR CMAKE_MATCH_3 GREATER 2.65)
  message(FATAL_ERROR "the crate broke where no shot at it could meet it: ${broke}")
endif()
# The broken crate lies 50 below the level; its pieces and the sparks are effects.
if(NOT out MATCHES "entity 2 base_entity pos [^ ]+ -0x1\\.[0-9a-f]+p\\+5 ")
  message(FATAL_ERROR "the broken crate did not leave the level:\n${out}")
endif()
if(NOT out MATCHES "breaking: ran 1 steps, ([0-9]+) effects" OR CMAKE_MATCH_1 LESS 2)
  message(FATAL_ERROR "no pieces and sparks after the break: ${CMAKE_MATCH_0}")
endif()
# The wall: a mark on room A's north wall straight ahead of the start spot.
if(NOT out MATCHES "shoot: surface [0-9]+ at 2.00 1.6[0-9] 10.00, [1-9][0-9]* decals")
  message(FATAL_ERROR "the shot at the wall left no mark there:\n${out}")
endif()

# The hands, the door and the car: walk up to the far crate, E picks it up (held before the eyes),
# turn round, walk, E throws it against the north wall; F at the door opens it (its script says
# so) and the player walks on through into room B; F beside the car gets in, W drives it, F gets
# out beside it.
set(commands "campos 0.7 1.7 4.5; camlook 180 0; hold - 20; hold w 30; hold e 1; hold - 10; ")
string(APPEND commands "after \"where, camlook 0 0\"; hold w 40; hold e 1; hold - 60; after where; ")
string(APPEND commands "after \"campos 12 1.7 5, camlook 90 0\"; hold - 10; hold f 1; hold - 5; ")
string(APPEND commands "after \"scriptvar door open\"; hold w 300; after where; after \"campos 85.5 2 3\"; hold - 20; ")
string(APPEND commands "hold f 1; hold w 120; after where; hold f 1; hold - 20; after where")
sample_run(720 "${commands}" -render null -level rooms)
if(NOT out MATCHES "carrying a crate" OR NOT out MATCHES "threw the crate")
  message(FATAL_ERROR "E neither picked up nor threw the crate:\n${out}")
endif()
string(REGEX MATCHALL "crate2 at [-0-9.]+ [-0-9.]+ [-0-9.]+" crate "${out}")
# Held 1.25 up, 0.9 ahead of the eyes; thrown, it lies against the north wall (z = 10 - 0.5) and
# stays there.
if(NOT crate MATCHES "^crate2 at 0.70 1.2[0-9] 2.1[0-9](;crate2 at 0.70 0.50 9.[45][0-9])+$")
  message(FATAL_ERROR "the crate was not carried before the eyes and thrown to the wall: ${crate}")
endif()
if(NOT out MATCHES "scriptvar door.open = 1")
  message(FATAL_ERROR "F at the door did not open it by its script:\n${out}")
endif()
said_positions(player walked)
list(LENGTH walked count)
if(NOT count EQUAL 4)
  message(FATAL_ERROR "the player said where it stood ${count} times, not 4: ${walked}")
endif()
expect_between("${walked}" 2 0 25 27 "walked on through the open door into room B")
if(NOT out MATCHES "in the car" OR NOT out MATCHES "car at ([-0-9.]+) [-0-9.]+ ([-0-9.]+), ([0-9.]+) m/s"
   OR CMAKE_MATCH_3 LESS 1.0 OR CMAKE_MATCH_2 LESS 2.8)
  message(FATAL_ERROR "F did not put the player in the car or W did not drive it: ${CMAKE_MATCH_0}\n${out}")
endif()
if(NOT out MATCHES "out of the car")
  message(FATAL_ERROR "F did not get the player out of the car")
endif()
# Out beside the car, two metres to its left.
expect_between("${walked}" 3 0 80.5 81.5 "out beside the car")
message("the player walked, stopped at the door, broke the crate in three shots, marked the wall, carried and "
        "threw a crate, opened the door and drove the car")

# Plays the level "rooms" headless the way a player would, with keys and the mouse button fed
# through the input script ("hold", "after"), and checks what the game says it did: the player
# starts walking at the start spot, walks 3 m/s along its view and is stopped by the shut door;
# shots with the left button at the crate behind the start wear down its hit points (its script's
# variable) until it breaks and falls out of the level, with sparks where each shot hit; a shot at
# the wall leaves a mark there.
#   cmake -DGAME=<vorz_game> -DWORK=<empty folder to run in> -P check_play.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/sample_checks.cmake)

# The places the player was said to stand at ("player at X Y Z"), as "X Y Z" entries of `var`.
function(said_positions var)
  string(REGEX MATCHALL "player at [-0-9.]+ [-0-9.]+ [-0-9.]+" lines "${out}")
  list(REMOVE_DUPLICATES lines) # the log and the console both print it
  set(positions)
  foreach(line IN LISTS lines)
    string(REPLACE "player at " "" xyz "${line}")
    list(APPEND positions "${xyz}")
  endforeach()
  set(${var} "${positions}" PARENT_SCOPE)
endfunction()

# Fails unless component `axis` (0 x, 1 y, 2 z) of entry `index` lies in [low, high].
function(expect_between positions index axis low high what)
  list(GET positions ${index} xyz)
  string(REPLACE " " ";" xyz "${xyz}")
  list(GET xyz ${axis} value)
  if(value LESS ${low} OR value GREATER ${high})
    message(FATAL_ERROR "${what}: ${value} not in [${low}, ${high}] (the player stood at ${positions})")
  endif()
endfunction()

# The walk: settled at the start, 60 frames of W (0.96 s), then W until long after the door.
sample_run(600 "hold - 20; after where; hold w 60; after where; hold w 400; after where" -render null -level rooms)
said_positions(walk)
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

# The shots: turned to the far crate behind the start (brush model 2, hit points 3), three clicks
# of the left button, each a press and a release; then one at room A's north wall.
set(commands "camlook 204 -20; hold - 20; hold mouse1 1; hold - 3; after \"scriptvar crate2 hitPoints\"; ")
string(APPEND commands "hold mouse1 1; hold - 3; after \"scriptvar crate2 hitPoints\"; ")
string(APPEND commands "hold mouse1 1; hold - 3; after \"scriptvar crate2 hitPoints\"; after \"breaking 0.01\"; after entinfo; ")
string(APPEND commands "after \"camlook 0 0\"; hold mouse1 1; hold - 3")
sample_run(80 "${commands}" -render null -level rooms)
string(REGEX MATCHALL "shot: crate2 [^\n]*" shots "${out}")
list(REMOVE_DUPLICATES shots)
string(REGEX MATCHALL "scriptvar crate2.hitPoints = [0-9-]+" points "${out}")
list(REMOVE_DUPLICATES points)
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
message("the player walked, stopped at the door, broke the crate in three shots and marked the wall")

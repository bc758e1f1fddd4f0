# Runs the sample headless on a builder level of its own with the player as a walker and scripted
# input ("playerinput"), and checks where the walker stands after each input: it settles on the
# floor, walks 3 m/s, climbs the stairs onto a landing, stops at the far wall, jumps and lands; in
# the other lane it stops at a low beam standing, passes under it only crouched, stays crouched
# under it and stands up past it; in the middle lane it grabs a crate ahead with E, carries it
# before its eyes while walking, throws it and the crate flies on forward and lands.
#   cmake -DGAME=<vorz_game> -DWORK=<empty folder to run in> -P check_player.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/data/Levels)
include(${CMAKE_CURRENT_LIST_DIR}/sample_checks.cmake)

# A hall 30 long; in the lane z < 2 five steps of 0.2 up to a landing 1 high reaching the far
# wall; in the lane z > 5 a beam whose underside is 0.85 high.
file(WRITE ${WORK}/data/Levels/walk.txt "open 0 0 0 30 4 8 0
solid 10 0 0 10.4 0.2 2
solid 10.4 0 0 10.8 0.4 2
solid 10.8 0 0 11.2 0.6 2
solid 11.2 0 0 11.6 0.8 2
solid 11.6 0 0 30 1 2
solid 10 0.85 5 11 4 8
")

# The stairs lane: settle, walk 60 frames of 0.016 s, run on up the stairs to the wall, jump, land.
set(commands "campos 2 1.7 1; camlook 90 0; player; playerinput - 20; playerinput w 60; playerinput wr 300; ")
string(APPEND commands "playerinput j 20; playerinput - 80")
sample_run(500 "${commands}" -level walk)
said_positions(player stairs)
list(LENGTH stairs count)
if(NOT count EQUAL 5)
  message(FATAL_ERROR "the walker said where it stood ${count} times, not 5: ${stairs}")
endif()
expect_between("${stairs}" 0 1 0.87 0.93 "standing on the floor")
expect_between("${stairs}" 1 0 4.7 5.05 "walked 3 m/s for 0.96 s")
expect_between("${stairs}" 2 1 1.87 1.93 "on top of the stairs")
expect_between("${stairs}" 2 0 29.5 29.72 "stopped at the wall")
expect_between("${stairs}" 3 1 2.5 3.2 "in the air after the jump")
expect_between("${stairs}" 4 1 1.87 1.93 "landed again")

# The beam lane: stopped standing, under it crouched, still crouched after letting go under it,
# up again past it.
set(commands "campos 8 1.7 6.5; camlook 90 0; player; playerinput - 20; playerinput w 100; playerinput c 10; ")
string(APPEND commands "playerinput cw 60; playerinput - 30; playerinput cw 120; playerinput - 30")
sample_run(400 "${commands}" -level walk)
said_positions(player beam)
list(LENGTH beam count)
if(NOT count EQUAL 7)
  message(FATAL_ERROR "the walker said where it stood ${count} times, not 7: ${beam}")
endif()
expect_between("${beam}" 1 0 9.6 9.72 "stopped standing at the beam")
expect_between("${beam}" 3 0 10.1 11.0 "under the beam crouched")
expect_between("${beam}" 3 1 0.37 0.43 "crouched under the beam")
expect_between("${beam}" 4 1 0.37 0.43 "still crouched while under the beam")
expect_between("${beam}" 5 0 11.5 30 "past the beam")
expect_between("${beam}" 6 1 0.87 0.93 "standing again past the beam")

# The middle lane: a crate ahead settles, E grabs it, the walker carries it 60 frames, E throws it
# and it flies on and lands.
set(commands "campos 2 1.7 3.5; camlook 90 0; player; playercrate 3.2 0.5 3.5; playerinput - 30; ")
string(APPEND commands "playerinput e 1; playerinput w 60; playerinput e 1; playerinput - 120")
sample_run(300 "${commands}" -level walk)
if(NOT out MATCHES "carrying a crate" OR NOT out MATCHES "threw the crate")
  message(FATAL_ERROR "the walker neither grabbed nor threw the crate")
endif()
said_positions(player walker)
said_positions(crate crate)
list(LENGTH crate count)
# Said from the grab on: grabbed, carried, thrown, landed.
if(NOT count EQUAL 4)
  message(FATAL_ERROR "the crate was said ${count} times, not 4: ${crate}")
endif()
# Lifted into the hands: 0.9 ahead of the eyes and 0.4 below them, then carried along 3 m/s.
expect_between("${crate}" 0 0 2.85 2.95 "the crate lifted ahead")
expect_between("${crate}" 0 1 1.2 1.3 "the crate lifted before the eyes")
expect_between("${walker}" 2 0 4.5 5.2 "walked on carrying")
expect_between("${crate}" 1 0 5.3 6.2 "the crate carried ahead")
expect_between("${crate}" 1 1 1.2 1.3 "the crate carried before the eyes")
expect_between("${crate}" 3 0 7.0 29.8 "the thrown crate flew forward")
expect_between("${crate}" 3 1 0.22 0.28 "the thrown crate landed")

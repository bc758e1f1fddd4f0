# Walks the player up the stairs at the east end of room C in the level "rooms" headless (held W
# through the input script) and checks where it stands ("where"): on the floor before, on the
# landing 1 up at the far wall after.
#   cmake -DGAME=<vorz_game> -DWORK=<empty folder to run in> -P check_stairs.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/sample_checks.cmake)

sample_run(300 "campos 36 1.7 32; camlook 90 0; hold - 20; after where; hold w 200; after where" -render null
           -level rooms)
said_positions(player walked)
list(LENGTH walked count)
if(NOT count EQUAL 2)
  message(FATAL_ERROR "the player said where it stood ${count} times, not 2: ${walked}")
endif()
# The body's centre stands 0.9 above what it stands on.
expect_between("${walked}" 0 0 35.9 36.1 "standing still before the stairs")
expect_between("${walked}" 0 1 0.87 0.93 "standing on room C's floor")
expect_between("${walked}" 1 0 43.5 43.8 "walked up to the wall past the landing")
expect_between("${walked}" 1 1 1.87 1.93 "on the landing")

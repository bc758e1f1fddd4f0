# Builds one of the game's built-in levels for the content folder: runs the game headless into a
# scratch data folder and keeps the level's files in PREBUILT (sample_level_cache.h). The game's
# output is shown only when the level was not built. Given FROM, the same level prebuilt by another
# build tree of these sources, it copies that instead: the level is the same, bit for bit, and a
# sanitizer build takes three times as long to make it.
#   cmake -DGAME=<vorz_game> -DLEVEL=<name> -DSCRATCH=<folder> -DPREBUILT=<folder> [-DFROM=<folder>]
#         -P prebuild_level.cmake
file(REMOVE_RECURSE ${SCRATCH} ${PREBUILT})
if(FROM)
  if(NOT EXISTS ${FROM}/${LEVEL}.key)
    message(FATAL_ERROR "${FROM} holds no level ${LEVEL}: build that tree first")
  endif()
  set(built ${FROM})
else()
  file(MAKE_DIRECTORY ${SCRATCH})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null
                          ${GAME} -render null -frames 1 -level ${LEVEL} -data ${SCRATCH}/data
                  WORKING_DIRECTORY ${SCRATCH} OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR out MATCHES "level [^ ]+ not drawn" OR NOT EXISTS ${SCRATCH}/data/Levels/${LEVEL}.key)
    message(FATAL_ERROR "level ${LEVEL} not built (${result}):\n${out}")
  endif()
  set(built ${SCRATCH}/data/Levels)
endif()
file(COPY ${built}/ DESTINATION ${PREBUILT})
# The copy keeps the files' times; the key, which the build watches, is dated now so that it counts
# as newer than the game that made it.
file(TOUCH ${PREBUILT}/${LEVEL}.key)

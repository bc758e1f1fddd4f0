# Builds one of the game's built-in levels for the content folder: runs the game headless into a
# scratch data folder and keeps the level's files in PREBUILT (sample_level_cache.h). The game's
# output is shown only when the level was not built.
#   cmake -DGAME=<vorz_game> -DLEVEL=<name> -DSCRATCH=<folder> -DPREBUILT=<folder> -P prebuild_level.cmake
file(REMOVE_RECURSE ${SCRATCH} ${PREBUILT})
file(MAKE_DIRECTORY ${SCRATCH})
execute_process(COMMAND ${CMAKE_COMMAND} -E env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null
                        ${GAME} -render null -frames 1 -level ${LEVEL} -data ${SCRATCH}/data
                WORKING_DIRECTORY ${SCRATCH} OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR out MATCHES "level [^ ]+ not drawn" OR NOT EXISTS ${SCRATCH}/data/Levels/${LEVEL}.key)
  message(FATAL_ERROR "level ${LEVEL} not built (${result}):\n${out}")
endif()
file(COPY ${SCRATCH}/data/Levels/ DESTINATION ${PREBUILT})

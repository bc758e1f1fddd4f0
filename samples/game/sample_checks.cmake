# Helpers of the sample's check scripts: running the game headless on the Direct3D device, and the
# pixels of its screenshots (uncompressed 32-bit TGA, rows top first) read as lists of pixels and
# counted against a colour or another shot.

# Runs the game in WORK for the frames with the console commands; its standard output lands in
# `out`. Without a GL context the calling script ends there (the test's skip expression matches the
# game's line); a game that fails ends it with an error. SAMPLE_ARGS, when set, adds options (such as
# -level rooms).
macro(sample_run frames commands)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
                          ALSOFT_DRIVERS=null ${GAME} -frames ${frames} ${SAMPLE_ARGS} -data ${WORK}/data
                          -exec "${commands}"
                  WORKING_DIRECTORY ${WORK} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE result)
  message("${out}")
  if(out MATCHES "no GL context")
    return()
  endif()
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the game ended with ${result}: ${err}")
  endif()
endmacro()

# Fails unless the shot exists, has the TGA header of a screenshot and holds all its pixels; sets
# shot_width and shot_height.
function(screenshot_open shot)
  if(NOT EXISTS ${shot})
    message(FATAL_ERROR "${shot} was not written")
  endif()
  file(READ ${shot} header LIMIT 18 HEX)
  if(NOT header MATCHES "^000002000000000000000000........2020$")
    message(FATAL_ERROR "unexpected header ${header} in ${shot}")
  endif()
  string(SUBSTRING ${header} 24 2 w0)
  string(SUBSTRING ${header} 26 2 w1)
  string(SUBSTRING ${header} 28 2 h0)
  string(SUBSTRING ${header} 30 2 h1)
  math(EXPR width "0x${w1}${w0}")
  math(EXPR height "0x${h1}${h0}")
  file(SIZE ${shot} size)
  math(EXPR expected_size "18 + ${width} * ${height} * 4")
  if(NOT size EQUAL expected_size)
    message(FATAL_ERROR "${shot} holds ${size} bytes, not ${expected_size}")
  endif()
  set(shot_width ${width} PARENT_SCOPE)
  set(shot_height ${height} PARENT_SCOPE)
endfunction()

# The pixels of the region "left top right bottom" (right and bottom excluded) as blue, green, red
# and alpha hex, row by row.
function(screenshot_region shot region var)
  screenshot_open(${shot})
  separate_arguments(bounds UNIX_COMMAND "${region}")
  list(GET bounds 0 left)
  list(GET bounds 1 top)
  list(GET bounds 2 right)
  list(GET bounds 3 bottom)
  math(EXPR length "(${right} - ${left}) * 4")
  math(EXPR last_row "${bottom} - 1")
  set(pixels "")
  foreach(y RANGE ${top} ${last_row})
    math(EXPR offset "18 + (${y} * ${shot_width} + ${left}) * 4")
    file(READ ${shot} row OFFSET ${offset} LIMIT ${length} HEX)
    string(REGEX MATCHALL "[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]" row_pixels "${row}")
    list(APPEND pixels ${row_pixels})
  endforeach()
  set(${var} "${pixels}" PARENT_SCOPE)
endfunction()

# How many pixels of the region are not of the colour (blue, green and red hex).
function(screenshot_count_unlike shot region colour var)
  screenshot_region(${shot} "${region}" pixels)
  list(FILTER pixels EXCLUDE REGEX "^${colour}")
  list(LENGTH pixels count)
  set(${var} ${count} PARENT_SCOPE)
endfunction()

# How many pixels of the region differ between the two shots.
function(screenshot_count_changed before after region var)
  screenshot_region(${before} "${region}" old)
  screenshot_region(${after} "${region}" new)
  set(count 0)
  foreach(a b IN ZIP_LISTS old new)
    if(NOT a STREQUAL b)
      math(EXPR count "${count} + 1")
    endif()
  endforeach()
  set(${var} ${count} PARENT_SCOPE)
endfunction()

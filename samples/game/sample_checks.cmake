# Helpers of the sample's check scripts: running the game headless on the Direct3D device, and the
# pixels of its screenshots (uncompressed 32-bit TGA, rows top first) read as lists of pixels and
# counted against a colour or another shot.

# Runs the game in WORK for the frames with the console commands (further arguments are passed on,
# e.g. "-level rooms"); its standard output lands in `out`. Without a GL context the calling script
# ends there (the test's skip expression matches the game's line); a game that fails ends it with an
# error.
macro(sample_run frames commands)
  # On the Direct3D device the GL driver is unloaded before a sanitizer's leak check, whose report
  # would then blame the driver's own allocations on an unknown module.
  set(leak_check)
  if(NOT "${ARGN}" MATCHES "-render;null")
    set(leak_check ASAN_OPTIONS=detect_leaks=0)
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
                          ALSOFT_DRIVERS=null ${leak_check} ${GAME} -frames ${frames} -data ${WORK}/data -exec "${commands}" ${ARGN}
                  WORKING_DIRECTORY ${WORK} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE result)
  message("${out}")
  if(out MATCHES "no GL context")
    return()
  endif()
  if(NOT result EQUAL 0 OR out MATCHES "level [^ ]+ not drawn")
    message(FATAL_ERROR "the game ended with ${result}: ${err}")
  endif()
endmacro()

# The positions the game printed as "<what> at x y z" (what: player, crate ...) in `out`, as
# "x y z" entries of `out_var`.
function(said_positions what out_var)
  string(REGEX MATCHALL "${what} at [-0-9.]+ [-0-9.]+ [-0-9.]+" lines "${out}")
  set(positions)
  foreach(line IN LISTS lines)
    string(REPLACE "${what} at " "" xyz "${line}")
    list(APPEND positions "${xyz}")
  endforeach()
  set(${out_var} "${positions}" PARENT_SCOPE)
endfunction()

# Fails unless component `axis` (0 x, 1 y, 2 z) of entry `index` of `positions` lies in [low, high].
function(expect_between positions index axis low high what)
  list(GET positions ${index} xyz)
  string(REPLACE " " ";" xyz "${xyz}")
  list(GET xyz ${axis} value)
  if(value LESS ${low} OR value GREATER ${high})
    message(FATAL_ERROR "${what}: ${value} not in [${low}, ${high}] (the positions said: ${positions})")
  endif()
endfunction()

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

# How many pixels of the region are a spilt pool's dark red.
function(screenshot_count_pool shot region var)
  screenshot_region(${shot} "${region}" pixels)
  list(FILTER pixels INCLUDE REGEX "^[0-2].[0-2].[4-7].")
  list(LENGTH pixels count)
  set(${var} ${count} PARENT_SCOPE)
endfunction()

# Fails unless the region shows no pool in the shot before and at least 5,000 pool pixels in the
# shot after (what: where the pool is looked for); sets spilt to the count after.
function(expect_pool_spilt before after region what)
  screenshot_count_pool(${before} "${region}" dry)
  screenshot_count_pool(${after} "${region}" wet)
  if(NOT dry EQUAL 0 OR wet LESS 5000)
    message(FATAL_ERROR "pool pixels ${what} (${region}): ${dry} before, ${wet} after")
  endif()
  set(spilt ${wet} PARENT_SCOPE)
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

# Of the pixels of the region that differ between the two shots: how many are darker in every
# channel after (darker_var) and how many are lighter in some channel (lighter_var).
function(screenshot_count_darker before after region darker_var lighter_var)
  screenshot_region(${before} "${region}" old)
  screenshot_region(${after} "${region}" new)
  set(darker 0)
  set(lighter 0)
  foreach(a b IN ZIP_LISTS old new)
    if(a STREQUAL b)
      continue()
    endif()
    set(lower 0)
    foreach(at 0 2 4)
      string(SUBSTRING ${a} ${at} 2 x)
      string(SUBSTRING ${b} ${at} 2 y)
      math(EXPR x "0x${x}")
      math(EXPR y "0x${y}")
      if(y GREATER x)
        math(EXPR lighter "${lighter} + 1")
        break()
      elseif(y LESS x)
        math(EXPR lower "${lower} + 1")
      endif()
    endforeach()
    if(lower EQUAL 3)
      math(EXPR darker "${darker} + 1")
    endif()
  endforeach()
  set(${darker_var} ${darker} PARENT_SCOPE)
  set(${lighter_var} ${lighter} PARENT_SCOPE)
endfunction()

# How many pixels change between the two shots in bands 60 pixels wide around the region.
function(screenshot_count_changed_around before after region var)
  separate_arguments(bounds UNIX_COMMAND "${region}")
  list(GET bounds 0 left)
  list(GET bounds 1 top)
  list(GET bounds 2 right)
  list(GET bounds 3 bottom)
  math(EXPR outer_left "${left} - 60")
  math(EXPR outer_top "${top} - 60")
  math(EXPR outer_right "${right} + 60")
  math(EXPR outer_bottom "${bottom} + 60")
  set(total 0)
  foreach(band "${outer_left} ${outer_top} ${outer_right} ${top}" "${outer_left} ${bottom} ${outer_right} ${outer_bottom}"
               "${outer_left} ${top} ${left} ${bottom}" "${right} ${top} ${outer_right} ${bottom}")
    screenshot_count_changed(${before} ${after} "${band}" changed)
    math(EXPR total "${total} + ${changed}")
  endforeach()
  set(${var} ${total} PARENT_SCOPE)
endfunction()

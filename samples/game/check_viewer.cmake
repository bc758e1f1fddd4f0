# Runs the sample headless on the Direct3D device with the viewer's console commands between
# screenshots and checks the characters in the shots: in the first the clip character's pixels
# stand out from the background where the camera frames it, and every later shot differs from the
# one before it where the commands moved a body (a clip switched or timed, the blend weights, the
# reaching hands). The console answers the commands, unknown clips and bad values included, and
# "help" lists them.
#   cmake -DGAME=<vorz_game> -DWORK=<empty folder to run in> -P check_viewer.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/sample_checks.cmake)

# Each step's commands ("|" between them) are followed by a shot, which is compared with the shot
# before it in the step's region ("left top right bottom" in window pixels): the legs that the
# walk moves, the left arm that the swing raises, the blended character's upper body that the
# weights lean, and its arms that reach up.
set(steps "clips" "cliptime 0.25" "clip hero_arm_swing|cliptime 0.5" "blend 0 1 0" "reach 0.5 2 0.2")
set(changed_regions "40 230 200 330" "40 60 200 250" "400 150 540 320" "400 100 540 250")
# In the first shot: the first character's region, and a region where nothing is drawn.
set(character_region "40 60 200 330")
set(empty_region "270 20 310 200")

set(commands "")
foreach(step ${steps})
  string(REPLACE "|" "; " step "${step}")
  string(APPEND commands "${step}; screenshot; ")
endforeach()
# Typed values out of range are refused or held to their range.
string(APPEND commands "clip hero_nothing; cliptime -1; blend 2 -1 0.5; reach nan 0 0; help")
sample_run(1 "${commands}")
foreach(answer "legs: hero_walk" "torso: hero_arm_swing hero_hand_blink" "legs plays hero_walk"
               "torso plays hero_arm_swing" "clip time 0.5 s" "unknown clip hero_nothing"
               "blend: left lean 0%, right lean 100%, nod 0%" "hands reach 0.5 2 0.2"
               "cliptime needs a time of 0 seconds or more" "blend: left lean 100%, right lean 0%, nod 50%"
               "reach: \"nan\" is not a number" "\n clip - string" "\n blend - string, string, string"
               "\n reach - string, string, string")
  if(NOT out MATCHES "${answer}")
    message(FATAL_ERROR "the console did not say \"${answer}\"")
  endif()
endforeach()

set(first ${WORK}/ScreenShoot01.tga)
screenshot_open(${first})
screenshot_count_unlike(${first} "${character_region}" 302010 covered)
screenshot_count_unlike(${first} "${empty_region}" 302010 stray)
if(covered LESS 1500 OR NOT stray EQUAL 0)
  message(FATAL_ERROR "character: ${covered} pixels in its region, ${stray} where nothing is drawn")
endif()
set(previous ${first})
set(shot 2)
foreach(region ${changed_regions})
  set(current ${WORK}/ScreenShoot0${shot}.tga)
  screenshot_open(${current})
  screenshot_count_changed(${previous} ${current} "${region}" changed)
  if(changed LESS 100)
    message(FATAL_ERROR "shot ${shot}: only ${changed} pixels changed in ${region}")
  endif()
  message("shot ${shot}: ${changed} pixels changed in ${region}")
  set(previous ${current})
  math(EXPR shot "${shot} + 1")
endforeach()
message("viewer checked: ${covered} character pixels")

# Saves a game of the level "rooms" while playing, changes it (a shot at a crate, a walk, the door
# used again, a crate moved) and loads the save: the player's place, every entity's position and
# angles, and the door's and the crate's script variables come back exactly (hex floats, whole
# numbers). Then, in a second run, damaged saves (cut short, not a save, missing, a bad name) are
# refused and leave the game exactly as it was.
#   cmake -DGAME=<vorz_game> -DWORK=<empty folder to run in> -P check_save.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/sample_checks.cmake)

# What the game says about its state after "state": where the player stands, the entities, the
# door's and the far crate's script variables.
set(state "after \"where, entinfo, scriptvar door open, scriptvar door uses, scriptvar crate2 hitPoints\"")

# The answers to the `index`th "state" of the run (0 first), one text, in `var`.
function(state_text index var)
  string(REGEX MATCHALL "(player at [^\n]*|entity [0-9]+ [^\n]*|scriptvar [^\n]*)" lines "${out}")
  # Each state: the player, six entities (the door, two crates, the lamp, the character, the barrel),
  # three variables.
  math(EXPR first "${index} * 10")
  list(SUBLIST lines ${first} 10 one)
  list(LENGTH one count)
  if(NOT count EQUAL 10)
    message(FATAL_ERROR "state ${index} has ${count} lines, not 10: ${lines}")
  endif()
  set(${var} "${one}" PARENT_SCOPE)
endfunction()

# The door opened, a settle, the state saved; then a shot at the far crate, a walk, the door
# shut again, the near crate moved; then the save loaded.
set(commands "door; camlook 204 -20; hold - 20; ${state}; after \"save slot\"; ")
string(APPEND commands "hold mouse1 1; hold - 2; hold w 40; after door; after \"entpos 1 3 0.5 3\"; hold - 2; ${state}; ")
string(APPEND commands "after \"load slot\"; ${state}")
sample_run(120 "${commands}" -render null -level rooms)
state_text(0 saved)
state_text(1 changed)
state_text(2 loaded)
message("saved: ${saved}\nchanged: ${changed}\nloaded: ${loaded}")
if(NOT saved MATCHES "scriptvar door.open = 1;scriptvar door.uses = 1;scriptvar crate2.hitPoints = 3$")
  message(FATAL_ERROR "the door's and the crate's scripts did not start as the game says: ${saved}")
endif()
if(NOT changed MATCHES "scriptvar door.open = 0;scriptvar door.uses = 2;scriptvar crate2.hitPoints = 2$")
  message(FATAL_ERROR "the change did not reach the scripts: ${changed}")
endif()
list(GET saved 0 player_saved)
list(GET changed 0 player_changed)
list(GET saved 2 crate_saved)
list(GET changed 2 crate_changed)
if(player_saved STREQUAL player_changed OR crate_saved STREQUAL crate_changed)
  message(FATAL_ERROR "the walk or the moved crate changed nothing: ${player_changed}, ${crate_changed}")
endif()
if(NOT loaded STREQUAL saved)
  message(FATAL_ERROR "the loaded game is not the saved one:\nsaved  ${saved}\nloaded ${loaded}")
endif()

# Damaged saves: cut to half its length, a text that is no save, a missing one and a name that
# leaves the data folder. The game goes on exactly as it was before each.
file(SIZE ${WORK}/data/slot.sav size)
math(EXPR half "${size} / 2")
execute_process(COMMAND head -c ${half} ${WORK}/data/slot.sav OUTPUT_FILE ${WORK}/data/cut.sav)
file(WRITE ${WORK}/data/text.sav "not a saved game\n")
set(commands "door; camlook 204 -20; hold - 20; hold mouse1 1; hold - 2; ${state}; ")
foreach(damaged cut text missing ../slot)
  string(APPEND commands "after \"load ${damaged}\"; ${state}; ")
endforeach()
sample_run(60 "${commands}" -render null -level rooms)
state_text(0 before)
foreach(index 1 2 3 4)
  state_text(${index} after)
  if(NOT after STREQUAL before)
    message(FATAL_ERROR "damaged save ${index} changed the game:\nbefore ${before}\nafter  ${after}")
  endif()
endforeach()
string(REGEX MATCHALL "Cannot load the game '[^']*'" refused "${out}")
list(REMOVE_DUPLICATES refused)
list(LENGTH refused count)
if(NOT count EQUAL 4)
  message(FATAL_ERROR "${count} of the 4 damaged saves were refused: ${refused}")
endif()
message("the loaded game was the saved one; the damaged saves were refused and changed nothing")

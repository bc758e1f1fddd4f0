// The sample's script classes: the script system started, and the projects shipped with the sample
// compiled from their sources by the project's compiler when the game starts:
// "Scripts/viewer.spl", the body state machines of the viewed characters, and "Scripts/game.spl",
// the level's door and crates (sample_game_scripts.h).
#pragma once

// After InitCmd and the file system with the content mounted: writes the export table into the
// data folder's "Scripts" and loads the projects. 0 (logged) when one does not load; the game
// then goes on without its classes.
int StartSampleScripts();

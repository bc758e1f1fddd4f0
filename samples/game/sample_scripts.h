// The sample's script classes: the script system started, and the project shipped with the sample
// ("Scripts/viewer.spl": the body state machines of the viewed characters) compiled from its
// sources by the project's compiler when the game starts.
#pragma once

// After InitCmd and the file system with the content mounted: writes the export table into the
// data folder's "Scripts" and loads the project. 0 (logged) when the project does not load; the
// characters then stand without their machines.
int StartSampleScripts();

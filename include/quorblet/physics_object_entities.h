// What object physics does for entities and games: its own entity service (cEntityPhysics over
// real bodies and managers), the mass a body takes from its brush model, and the game save section.
#pragma once

class cBspModel;
class cByteStream;
class cEntityPhysics;
class cPhysicsObject;

// 300 per unit of the model's brush box volume, doubled for a body ten times as big as its
// boxes; 0 for an immovable body or a model without volume.
float ComputeMassFromModel(const cPhysicsObject& body, const cBspModel& model);

// Object physics' entity service. The first physics manager installs it when no other service
// is installed; a host without managers installs it itself.
cEntityPhysics& ObjectPhysicsForEntities();
void InstallObjectPhysicsForEntities();

// A saved game's section of a physics manager (user: the cPhysManager), for cGameSave::AddSection:
// its "PhysMan" stream, loaded over the bodies the entities hold (cPhysManager::Reload).
int SavePhysManagerSection(cByteStream& stream, void* manager);
int LoadPhysManagerSection(cByteStream& stream, void* manager);

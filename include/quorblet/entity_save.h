// Saving and loading the entities of a manager. The stream lists every slot of the table first
// (presence word, then the entity type name), then each present entity's record in slot order,
// so that the loader can re-create every entity in its slot before it reads a record and the
// references mean what they meant when saving.
//
// LoadEntities reads into a fresh table and takes it over only when every record read, every
// attachment is consistent and no body is claimed twice; otherwise it logs the slot and the
// reason and leaves the manager as it was.
#pragma once

class cByteStream;
class cObjManager;

int SaveEntities(cByteStream& stream, cObjManager& manager);
int LoadEntities(cByteStream& stream, cObjManager& manager);

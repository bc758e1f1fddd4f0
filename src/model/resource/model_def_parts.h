// The parts chunk of definition files: the part count, then one chunk per part holding its class
// name and record. Clips of the parts take their keys from the definition's byte block, which the
// file holds before the parts.
#pragma once

class cModelDef;
class cModelFileLoad;
class cModelFileSave;

// 1, or 0 (logged) when the chunk is damaged; the parts read stay with the definition.
int LoadModelDefParts(cModelDef& def, cModelFileLoad* file);
void SaveModelDefParts(const cModelDef& def, cModelFileSave* file);

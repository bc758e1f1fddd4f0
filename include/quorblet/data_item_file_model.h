// cDataItemFile_Model: the data-item file of models. It declares the keys of the mesh ("lod"
// root, "mesh" nodes), skeleton ("skeleton" root, nested "node" bones) and animation
// ("animation" root, "control" nodes) formats.
#pragma once

#include "quorblet/data_item_file.h"

class cDataItemFile_Model : public cDataItemFile
{
public:
    // Each declares the header keys and then its own; a key declared already keeps its first
    // declaration, so one pool may hold several formats.
    void DeclareMesh();
    void DeclareSkel();
    void DeclareAnim();
};

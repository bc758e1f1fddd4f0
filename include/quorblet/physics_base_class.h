// Root of every physics model of the solvers: particle models, rigid bodies, joints and the
// skeleton containers of the rigid world. Ragdolls hold their physics model through it.
// Load and Save read and write the model's own stream record; the root has none.
#pragma once

class cByteStream;

class cPhysicsBaseClass
{
public:
    virtual ~cPhysicsBaseClass() = default;
    virtual int Load(cByteStream& /*stream*/) { return 0; }
    virtual int Save(cByteStream& /*stream*/) { return 0; }
    virtual void Draw() {}
};

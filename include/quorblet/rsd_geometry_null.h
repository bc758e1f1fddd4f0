// The geometry classes of the device that draws nothing, "RSDRigidNULL" and "RSDBlendedNULL":
// the rigid and skinned stream data that the lit and prelit pipelines default to on that device.
// They build from a model data item what the engine asks of a geometry besides its pixels: the
// bones, a bound per bone around the vertices of the meshes that name it, the geometry flags and
// the vertex and triangle counts. They keep no vertices, so a device reset has nothing to save.
#pragma once

#include "quorblet/rsd_geometry.h"

class cRSDGeometryNULL : public cRSDGeometry
{
public:
    // Every "mesh" node of the root: its bones, positions, and the components and triangles it
    // has. 0, with a message and nothing changed, without a mesh, without positions or with a
    // triangle corner outside the mesh's vertices.
    int Instance(cDataItemNode* root, cBoneSkeleton* skeleton) override;

    int GetNumVertices() const { return m_nVertices; }
    int GetNumTriangles() const { return m_nTriangles; }

protected:
    cRSDGeometryNULL() = default;

private:
    int m_nVertices = 0;
    int m_nTriangles = 0;
};

class cRSDRigidNULL : public cRSDGeometryNULL
{
    QB_RSD_CLASS(cRSDRigidNULL, "RSDRigidNULL")
};

class cRSDBlendedNULL : public cRSDGeometryNULL
{
    QB_RSD_CLASS(cRSDBlendedNULL, "RSDBlendedNULL")
};

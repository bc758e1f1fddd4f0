// What the model code asks of the game object that owns a model: its model, its world box and
// whether its object manager runs the client side. The entities subsystem builds the full
// classes on these; an entity without an object manager counts as one of a game without network.
#pragma once

#include "quorblet/box.h"

class cModel;

class cObjManager
{
public:
    virtual ~cObjManager() = default;
    // The plain manager runs both sides; a network server does not run the client side.
    virtual int IsServer() const { return 1; }
    virtual int IsClient() const { return 1; }
};

class cObjEntity
{
public:
    virtual ~cObjEntity() = default;

    cModel* GetModel() const { return m_pModel; }
    void SetModel(cModel* model) { m_pModel = model; }
    cObjManager* GetObjMgr() const { return m_pObjMgr; }
    void SetObjMgr(cObjManager* manager) { m_pObjMgr = manager; }
    const tAABB& GetBBox() const { return m_bbox; }
    void SetBBox(const tAABB& box) { m_bbox = box; }

private:
    cModel* m_pModel = nullptr;
    cObjManager* m_pObjMgr = nullptr;
    tAABB m_bbox{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
};

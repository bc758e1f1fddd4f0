// Root of the collision models of the solvers: the mover collision models of the particle solver
// and the geometries of the rigid contact generator. It carries the collision call, which the
// owner of a model sets to hear of each contact the model reports.
#pragma once

class cByteStream;
struct tAABB;

class cCollisionBaseClass
{
public:
    // Called with the user data and the contact record (the record type depends on the model).
    using tCollCall = void (*)(void* data, const void* contact);

    cCollisionBaseClass() = default;
    cCollisionBaseClass(const cCollisionBaseClass&) = delete;
    cCollisionBaseClass& operator=(const cCollisionBaseClass&) = delete;
    virtual ~cCollisionBaseClass() = default;
    virtual int Load(cByteStream& /*stream*/) { return -1; }
    virtual int Save(cByteStream& /*stream*/) { return -1; }
    virtual void GetAABB(tAABB& /*box*/) {}
    virtual void Draw() {}

    void SetCollisionCall(tCollCall call, void* data)
    {
        m_pfnCollCall = call;
        m_pCollCallData = data;
    }
    tCollCall GetCollisionCall() const { return m_pfnCollCall; }
    void* GetCollisionCallData() const { return m_pCollCallData; }
    // Calls the collision call, when one is set.
    void ReportCollision(const void* contact) const
    {
        if (m_pfnCollCall) m_pfnCollCall(m_pCollCallData, contact);
    }

private:
    tCollCall m_pfnCollCall = nullptr;
    void* m_pCollCallData = nullptr;
};

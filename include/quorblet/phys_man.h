// cPhysMan: the particle and spring solver and its "PhysManager" stream.
#pragma once

#include "quorblet/list.h"

#include <cstdint>

class cByteStream;
class cPhysBase;
class cPhysBaseLink;

// Holds particle models and the links between them, owns both, and runs the phases of a step
// over them: CountActors, ComputeForces, ComputeConstraints, Integrate, ApplyConstraints, then
// SolveCollisions. Removals move the last entry into the gap, so indices change, and they leave
// the counters stale until the next CountActors or add. Every model and link held is active.
// Save and Load write and read the whole solver as one "PhysManager" stream; a damaged stream
// fails the load and leaves the solver as it was.
class cPhysMan
{
public:
    cPhysMan();
    cPhysMan(const cPhysMan&) = delete;
    cPhysMan& operator=(const cPhysMan&) = delete;

    // The model's index, -1 for null. The solver becomes the model's parent and owner.
    int AddModel(cPhysBase* model);
    // A new model of that kind (CreatePhysBase); -1 when the kind makes none.
    int AddModel(unsigned kind);
    int AddLink(cPhysBaseLink* link);
    int AddLink(unsigned kind);
    // Take the model or link out (nothing for an index out of range); a nonzero `del` deletes
    // it, otherwise it goes back to the caller without a parent.
    void RemoveModel(unsigned index, int del);
    void RemoveModel(cPhysBase* model, int del);
    void RemoveLink(unsigned index, int del);
    // First index of the model, -1 when absent.
    int FindObj(const cPhysBase* model) const;
    int FindActObj(const cPhysBase* model) const;
    // Null for an index out of range.
    cPhysBase* GetModel(unsigned index) const;
    cPhysBaseLink* GetLink(unsigned index) const;

    // The counters as last refreshed.
    unsigned GetNumModels() const { return m_numModels; }
    unsigned GetNumActObj() const { return m_numActObj; }
    unsigned GetNumLinks() const { return m_numLinks; }
    unsigned GetNumActLinks() const { return m_numActLinks; }
    void CountModels() { m_numModels = m_objects.Count(); }
    void CountActObj() { m_numActObj = m_actObjects.Count(); }
    void CountLinks() { m_numLinks = m_links.Count(); }
    void CountActLnk() { m_numActLinks = m_actLinks.Count(); }

    // Empties the collision buffers of the models.
    void ResetCollState();
    // A plain step: counters, forces, integration; no links, no contacts.
    void Update(float dt);
    // Removes and deletes every model, then every link.
    void Clean();
    // Deletes the solver (which cleans it anyway); `clean` nonzero cleans first.
    void Destroy(int clean);
    void Dump() {}

protected:
    // The "PhysManager" stream (layout in phys_man_stream.cpp).
    virtual void MemSave(cByteStream& stream);
    // Appends the stream's models and links: 1, or 0 with a log message and nothing changed.
    virtual int MemLoad(cByteStream& stream);

public:
    // MemSave: 1.
    virtual int Save(cByteStream& stream);
    // MemLoad's result.
    virtual int Load(cByteStream& stream);
    virtual ~cPhysMan();

protected:
    friend class cPhysBridge;

    // The phases of a step, each over the active models or links in list order.
    void CountActors();
    void ComputeForces();
    void ComputeConstraints();
    void Integrate(float dt);
    void ApplyConstraints();
    void SolveCollisions();

    // Moves every model and link of `from` into this solver, in order.
    void Adopt(cPhysMan& from);

private:
    // Reads a stream into this empty solver; on 0 it holds what was read so far.
    int ReadStream(cByteStream& stream);
    int ReadModelTypes(cByteStream& stream, uint32_t count);
    int ReadLinkHeads(cByteStream& stream, uint32_t count);
    int ReadBlocks(cByteStream& stream);
    void Append(cPhysBase* model);
    void Append(cPhysBaseLink* link);
    void CountAll();
    void DeleteModelAt(int index);
    // Every link that names the model forgets it.
    void DetachLinks(const cPhysBase* model);
    // After each phase that moves models: a model whose state went non-finite goes back to its
    // last finite position, at rest, before a link or contact can carry its numbers to others.
    void ContainNonFinite();
    void DeleteLinkAt(int index);

    cList<cPhysBase*> m_objects;
    cList<cPhysBase*> m_actObjects;
    cList<cPhysBaseLink*> m_links;
    cList<cPhysBaseLink*> m_actLinks;
    uint32_t m_numModels = 0;
    uint32_t m_numActObj = 0;
    uint32_t m_numLinks = 0;
    uint32_t m_numActLinks = 0;
};

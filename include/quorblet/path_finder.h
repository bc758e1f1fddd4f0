// The level's path finder and one agent's path request, as the level and the game see them. Every
// operation has a neutral default, so a kind of finder overrides only what it supports and callers
// use any kind through the same calls. Blocker and deflector ids are slot indexes; -1 means none.
#pragma once

#include "quorblet/box.h"
#include "quorblet/vector.h"

#include <cstdio>

class cBspTree;
class cFile;
class cPathSolInterface;
struct tAreaCache;

// What a finder's debug Draw shows: the cells alone, with their steps and jump links, or also the
// deflectors.
enum eDrawGridType
{
    DRAW_GRID_NONE = 0,
    DRAW_GRID_CELLS = 1,
    DRAW_GRID_LINKS = 2,
    DRAW_GRID_DEFLECTORS = 3,
};

class cPathFinderInterface
{
public:
    cPathFinderInterface() = default;
    // A finder holds no data of the interface's own, so copying copies nothing.
    cPathFinderInterface(const cPathFinderInterface&) {}
    cPathFinderInterface& operator=(const cPathFinderInterface&) { return *this; }
    virtual ~cPathFinderInterface() = default;

    virtual void Update() {}
    virtual int AddBlocker(const tAABB& /*box*/) { return -1; }
    virtual void RemoveBlocker(int /*id*/) {}
    virtual void UpdateBlocker(int /*id*/, const tAABB& /*box*/) {}
    virtual int AddDeflector(tVect3 /*centre*/, float /*radius*/, float /*strength*/) { return -1; }
    virtual void RemoveDeflector(int /*id*/) {}
    virtual void EnableDeflector(int /*id*/, int /*on*/) {}
    virtual void UpdateDeflector(int /*id*/, tVect3 /*centre*/, float /*radius*/, float /*strength*/) {}
    virtual int FindSolution(tVect3 /*start*/, tVect3 /*goal*/, cPathSolInterface* /*solution*/) { return 0; }
    virtual void Draw(const tAABB& /*box*/, tVect3 /*point*/, eDrawGridType /*what*/, float /*scale*/) {}
    virtual int Load(cFile* /*file*/) { return 0; }
    virtual void Save(FILE* /*stream*/) {}
    virtual void Scale(float /*factor*/) {}
    virtual void SetBSP(cBspTree* /*level*/) {}
    virtual int SaveExtra(FILE* /*stream*/) { return 1; }
    virtual int LoadExtra(cFile* /*file*/) { return 1; }
    virtual float WalkDist(tVect3 /*from*/, tVect3 /*displacement*/, int /*blocker*/) { return -1.0f; }
    virtual tAreaCache* SetPosCache(tVect3 /*position*/, int /*blocker*/) { return nullptr; }
    virtual float WalkDistCache(tVect3 /*displacement*/) { return -1.0f; }
    virtual int LoadPoints(char* /*text*/) { return 0; }
    virtual void UnBlockAll() {}
    virtual cPathSolInterface* CreateSolution(int /*owner*/) { return nullptr; }
    virtual void DestroySolution(cPathSolInterface*& /*solution*/) {}
    virtual tVect3 GetValidPos(tVect3 /*position*/, int /*blocker*/) { return nullVect; }
    virtual int GetType() { return -1; }
};

class cPathSolInterface
{
public:
    explicit cPathSolInterface(int owner = -1) : m_nOwner(owner) {}
    cPathSolInterface(const cPathSolInterface&) = default;
    cPathSolInterface& operator=(const cPathSolInterface&) = default;
    virtual ~cPathSolInterface() = default;

    virtual void Draw(float /*scale*/) {}
    virtual void Update() {}
    virtual void Reset() {}
    virtual int Empty() { return 1; }
    virtual int Completed() { return 0; }
    virtual int ContinueSolution() { return 0; }
    virtual int GetNodeCount() { return 0; }
    virtual tVect3 GetNode(int /*index*/) { return nullVect; }
    virtual int GetLinkType(int /*index*/) { return -1; }
    virtual int CheckBlockers() { return 0; }
    virtual float GetLength() { return 0.0f; }

    // The requesting agent's own blocker id (-1 for none), set at creation.
    int GetOwner() const { return m_nOwner; }

protected:
    int m_nOwner;
};

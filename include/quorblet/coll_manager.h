// cCollManager: owns mover collision models, tests them against the level once per particle
// step and lists those that reported contacts; keeps a table of collision groups, a last-error
// code, and saves and loads its models as a "CollManager" stream. cCMComplex: a compound mover
// model whose members are the models of its own manager.
#pragma once

#include "quorblet/coll_model.h"

#include <cstdint>
#include <vector>

class cByteStream;

enum
{
    COLLMAN_OK = 0,
    COLLMAN_UNKNOWNTYPE = 1,
    COLLMAN_SIZEOVERRUN = 2,
    COLLMAN_NOPLACE = 3,
    COLLMAN_MEMORY = 4,
    COLLMAN_NOTNUMBER = 5,
    COLLMAN_NOTINIT = 6,
    COLLMAN_INVALIDBSP = 7,
    COLLMAN_INVALIDOBJECT = 8,
    COLLMAN_NOTMEMBER = 9,
};

// A model of the kind the type word names (bits 4, 16, 64, 128, 2 tested in that order, the last
// set one deciding); null when none is set.
cCollModel* CreateCollModel(uint32_t kind);

class cCollManager
{
public:
    static constexpr int GROUPS = 32;
    // Compounds nest at most this deep in a stream.
    static constexpr int MAX_NESTING = 16;

    cCollManager() = default;
    cCollManager(const cCollManager&) = delete;
    cCollManager& operator=(const cCollManager&) = delete;
    // Deletes its models.
    virtual ~cCollManager();

    // The model's index; null sets COLLMAN_MEMORY and gives -1. The manager owns the model.
    virtual int AddModel(cCollModel* model);
    // A new model: 2 compound, 4 point, 8 or 16 box, 32 or 64 ellipsoid, 128 ray; any other kind
    // sets COLLMAN_UNKNOWNTYPE and gives -1.
    virtual int AddModel(int kind);
    // Null with COLLMAN_NOTNUMBER for an index out of range.
    virtual cCollModel* GetModel(unsigned index);
    // -1 with COLLMAN_NOTMEMBER when absent.
    virtual int GetModelIdx(const cCollModel* model);
    // Shows the code's caption and text on the collision log channel.
    virtual void DumpError(uint32_t code);
    virtual uint32_t GetLastError() const { return m_lastError; }
    virtual void ResetLastError() { m_lastError = COLLMAN_OK; }
    // Removes and deletes every model; the last error stays.
    virtual int Clean();
    // The last model moves into the freed index (the list of reporting models follows). A
    // nonzero `del` deletes the model, otherwise it goes back to the caller without a parent.
    // 0 with COLLMAN_MEMORY for null, COLLMAN_INVALIDOBJECT for a model or index not held.
    virtual int RemoveModel(cCollModel* model, int del);
    virtual int RemoveModel(unsigned index, int del);
    // The "CollManager" stream. Load appends the stream's models: 1, or 0 with a message and
    // nothing changed for a damaged stream. Save: 1.
    virtual int Load(cByteStream& stream);
    virtual int Save(cByteStream& stream);
    // A null level sets COLLMAN_INVALIDBSP; the level is not passed on to the models.
    virtual void SetBsp(PHYSICS::cPhysLevel* level);
    PHYSICS::cPhysLevel* GetBsp() const { return m_pBsp; }

    // Tests every model; the list of those that reported contacts is rebuilt.
    virtual void Update();

    int GetNumColls() const { return int(m_actModels.size()); }
    // The index of the i-th model that reported contacts.
    int GetActModel(int i) const { return m_actModels[size_t(i)]; }
    int GetNumModels() const { return m_numModels; }
    int GetModelCount() const { return int(m_models.size()); }
    void ComputeNumActors() { m_numModels = int(m_models.size()); }

    // Groups 1 to 32; other numbers change nothing and test as 0.
    void EnableCollGroup(int g1, int g2);
    void DisableCollGroup(int g1, int g2);
    int CanTestCollision(int g1, int g2) const;

protected:
    virtual void SetLastError(uint32_t code) { m_lastError = code; }
    void CheckInit();

private:
    int LoadAt(cByteStream& stream, int depth);
    static bool ReadModels(cByteStream& stream, int depth, std::vector<cCollModel*>& staged);

    int m_numModels = 0;
    uint32_t m_groups[GROUPS] = {};
    uint32_t m_lastError = COLLMAN_OK;
    std::vector<cCollModel*> m_models;
    PHYSICS::cPhysLevel* m_pBsp = nullptr;
    std::vector<int> m_actModels;

    friend class cCMComplex;
};

// A compound: its members are its manager's models, tested after it caches the level around its
// box. Its box is the union of theirs grown by 0.05; it always reports.
class cCMComplex : public cCollModel, public cCollManager
{
public:
    cCMComplex();
    // The block, then the members' "CollManager" stream.
    int Load(cByteStream& stream) override;
    int Save(cByteStream& stream) override;
    void GetAABB(tAABB& box) override;
    int TestCollisions() override;
    // Switches itself and its members to the level's hit cache; the box is not used.
    void SetBound(const tAABB& box) override;
    // The level of both parts (the members keep their own).
    void SetBsp(PHYSICS::cPhysLevel* level) override;
    using cCollModel::GetBsp;

private:
    friend class cCollManager;
    int LoadMembers(cByteStream& stream, int depth);
};

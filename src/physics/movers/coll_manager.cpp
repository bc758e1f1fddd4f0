// The mover collision manager: its models, errors, groups and the per-step test.
#include "quorblet/coll_manager.h"

#include "quorblet/debug_system.h"

#include <algorithm>

namespace
{
bool ValidGroup(int group)
{
    return group >= 1 && group <= cCollManager::GROUPS;
}

// Groups count from 1 and bits from 0, so group 1 gives 1 and group 3 gives 4. The group must have
// passed ValidGroup, since a shift by a negative count is undefined.
uint32_t GroupBit(int group)
{
    return 1u << (group - 1);
}
} // namespace

cCollModel* CreateCollModel(uint32_t kind)
{
    // The last set bit of this order decides, as the original factory's chain of replacements did.
    cCollModel* made = nullptr;
    // Each later match deletes the model made before it, so a word with both the box and the ray
    // bit returns the ray alone. With no known bit set the result stays null, which ReadModels
    // treats as a damaged stream.
    auto make = [&made](cCollModel* model)
    {
        delete made;
        made = model;
    };
    if (kind & CM_KIND_PARTICLE) make(new cCMParticle);
    if (kind & CM_KIND_BOX) make(new cCMBox);
    if (kind & CM_KIND_ELLIPSYS) make(new cCMEllipsys);
    if (kind & CM_KIND_RAY) make(new cCMRay);
    if (kind & CM_KIND_COMPLEX) make(new cCMComplex);
    return made;
}

cCollManager::~cCollManager()
{
    Clean();
}

// From here the manager owns the model: Clean, and so the destructor, deletes it. The returned
// index holds only until a RemoveModel call, which may move the last model to another place.
int cCollManager::AddModel(cCollModel* model)
{
    if (!model)
    {
        SetLastError(COLLMAN_MEMORY);
        return -1;
    }
    model->SetParent(this);
    ++m_numModels;
    m_models.push_back(model);
    return int(m_models.size()) - 1;
}

// The kind is matched as a whole value, not bit by bit as in CreateCollModel: 8 and 16 both make a
// box, while 24 is refused with COLLMAN_UNKNOWNTYPE and -1.
int cCollManager::AddModel(int kind)
{
    cCollModel* model;
    switch (kind)
    {
    case 2:
        model = new cCMComplex;
        break;
    case 4:
        model = new cCMParticle;
        break;
    case 8:
    case 16:
        model = new cCMBox;
        break;
    case 32:
    case 64:
        model = new cCMEllipsys;
        break;
    case 128:
        model = new cCMRay;
        break;
    default:
        SetLastError(COLLMAN_UNKNOWNTYPE);
        return -1;
    }
    return AddModel(model);
}

cCollModel* cCollManager::GetModel(unsigned index)
{
    // The index is unsigned, so a -1 from a failed lookup turns into a huge number and is refused
    // here too.
    if (index < m_models.size()) return m_models[index];
    SetLastError(COLLMAN_NOTNUMBER);
    return nullptr;
}

int cCollManager::GetModelIdx(const cCollModel* model)
{
    const auto it = std::find(m_models.begin(), m_models.end(), model);
    if (it != m_models.end()) return int(it - m_models.begin());
    SetLastError(COLLMAN_NOTMEMBER);
    return -1;
}

void cCollManager::DumpError(uint32_t code)
{
    // The error code is the row number, so the rows must keep their order. Rows 0 and 6 are empty
    // and fall through to the undocumented message, as do codes past the end.
    static const char* const kErrors[][2] = {
        {nullptr, nullptr},
        {"COLLMAN_UNKNOWNTYPE",
         "Type pased to function is an unknown type of object.\nConsult the documentation"},
        {"COLLMAN_SIZEOVERRUN", "The buffer you have allocated has been overrun"},
        {"COLLMAN_NOPLACE",
         "There was no place where to place your request.\nYou should not see me...\nHave you "
         "'Create'd the Collision Manager?"},
        {"COLLMAN_MEMORY",
         "The operation requested cannot be performed.\nIs there any posibility to pass a NULL pointer?"},
        {"COLLMAN_NOTNUMBER", "You have specified a invalid number"},
        {nullptr, nullptr},
        {"COLLMAN_INVALIDBSP", "There is no bsp specified.\nYou should not see me..."},
        {"COLLMAN_INVALIDOBJECT", "There was a problem accessing a object"},
        {"COLLMAN_NOTMEMBER", "The member object you specified is not a member"},
    };
    // COLLMAN_NOTINIT has no text of its own: CheckInit looks for the cause and calls back with
    // COLLMAN_INVALIDBSP when no level is set. That code does not come through this branch again,
    // so the two calls cannot loop.
    if (code == COLLMAN_NOTINIT)
    {
        CheckInit();
        return;
    }
    if (code < std::size(kErrors) && kErrors[code][0])
        cDebugSystem::SendToLog(LOG_CHANNEL_COLL, "Collision Error: %s\n%s\n", kErrors[code][0],
                                kErrors[code][1]);
    else
        cDebugSystem::SendToLog(LOG_CHANNEL_COLL,
                                "Collision Error: error code %X\nAn undocumented error has occured\n", code);
}

void cCollManager::CheckInit()
{
    if (!m_pBsp) DumpError(COLLMAN_INVALIDBSP);
}

int cCollManager::Clean()
{
    // Taking the last model each time means no other model has to move into a gap.
    while (!m_models.empty())
        RemoveModel(unsigned(m_models.size() - 1), 1);
    return 1;
}

// With del set the model is deleted; with 0 it lives on without a parent and belongs to the
// caller. Either way the indices of the other models stay as they were, except that the last model
// takes the freed one.
int cCollManager::RemoveModel(unsigned index, int del)
{
    if (index >= m_models.size())
    {
        SetLastError(COLLMAN_INVALIDOBJECT);
        return 0;
    }
    if (cCollModel* model = m_models[index])
    {
        model->DumpModel();
        model->SetParent(nullptr);
        if (del) delete model;
    }
    // The last model moves into the gap; the reporting list follows it and forgets this one.
    const int last = int(m_models.size()) - 1;
    m_models[index] = m_models[size_t(last)];
    m_models.pop_back();
    // The erase has to come before the replace, or the moved model's new entry would be erased
    // with the old one. Removing 1 from four models with 1 and 3 reporting leaves first 3, then 1,
    // which is where the old model 3 now sits. When the removed model is itself the last, the
    // replace finds nothing.
    std::erase(m_actModels, int(index));
    std::replace(m_actModels.begin(), m_actModels.end(), last, int(index));
    return 1;
}

int cCollManager::RemoveModel(cCollModel* model, int del)
{
    if (!model)
    {
        SetLastError(COLLMAN_MEMORY);
        return 0;
    }
    const int index = GetModelIdx(model);
    if (index < 0)
    {
        SetLastError(COLLMAN_INVALIDOBJECT);
        return 0;
    }
    return RemoveModel(unsigned(index), del);
}

void cCollManager::SetBsp(PHYSICS::cPhysLevel* level)
{
    if (!level) SetLastError(COLLMAN_INVALIDBSP);
    m_pBsp = level;
}

// Runs each model's test and rebuilds the list of those that returned nonzero. The list holds
// indices into m_models, which is why RemoveModel has to patch it.
void cCollManager::Update()
{
    m_actModels.clear();
    for (size_t i = 0; i < m_models.size(); ++i)
        if (m_models[i] && m_models[i]->TestCollisions()) m_actModels.push_back(int(i));
}

// The table is kept symmetric: enabling 1 and 3 sets bit 4 in row 0 and bit 1 in row 2. That is
// why looking at g1's row alone is enough, here as well as in DisableCollGroup and
// CanTestCollision.
void cCollManager::EnableCollGroup(int g1, int g2)
{
    if (!ValidGroup(g1) || !ValidGroup(g2) || (m_groups[g1 - 1] & GroupBit(g2))) return;
    m_groups[g1 - 1] |= GroupBit(g2);
    m_groups[g2 - 1] |= GroupBit(g1);
}

void cCollManager::DisableCollGroup(int g1, int g2)
{
    if (!ValidGroup(g1) || !ValidGroup(g2) || !(m_groups[g1 - 1] & GroupBit(g2))) return;
    m_groups[g1 - 1] &= ~GroupBit(g2);
    m_groups[g2 - 1] &= ~GroupBit(g1);
}

int cCollManager::CanTestCollision(int g1, int g2) const
{
    if (!ValidGroup(g1) || !ValidGroup(g2)) return 0;
    return (m_groups[g1 - 1] & GroupBit(g2)) != 0;
}

// cVMInterface: what the class manager and the script objects ask of the virtual machine.
//
// The machine derives from this interface (as a second base, so that its own operations keep
// their order) and registers a factory at library load; InitScript creates the machine through it.
// Without a registered machine the class manager runs engine objects only.
#pragma once

#include <cstdint>

struct cScrClass;
class cScrContainer;
class cState;
class cClassManager;

// ExecuteDirect's answer for a run that a run-time error ended.
constexpr int kScrRunFaulted = -1;

class cVMInterface
{
public:
    virtual ~cVMInterface() = default;

    // Script classes of the loaded projects, by class index.
    virtual int GetClassID(const char* name) = 0;
    virtual int GetClassCount() const = 0;
    virtual cScrClass* GetClass(int classIndex) const = 0;
    // 1 when the class or one of its script bases has that name; else 0 and engineBase receives
    // the engine base import index of the first class on the chain that extends an engine class.
    virtual int IsBasedOn(int classIndex, const char* name, int& engineBase) = 0;
    // Index of the variable in the class or its script bases (classIndex: where it was found), or -1.
    virtual int SearchVar(const char* name, cScrClass* scrClass, int& classIndex) = 0;

    // Instruction count of a loaded file (0 for a file without code).
    virtual int GetCodeLen(int file) const = 0;
    // Whether a suspended script may go on at ip: right after a latent engine call of loaded code.
    virtual bool IsResumePoint(uint32_t /*ip*/) const { return false; }
    // Runs a script function (or resumes a suspended context with resume = 1) on the state.
    // 1 when it ran to its end, 0 when it suspended in a latent wait, kScrRunFaulted when a
    // run-time error ended it (no result; the context is ready for its next call).
    virtual int ExecuteDirect(int ip, int frameWords, cState* state, int resume, int reserved) = 0;
    // Runs construction code in the state; 0 when it failed or suspended.
    virtual int ConstructClass(int ip, cState* state) = 0;
    // Resumes a state whose wait ended at ip, its resume point (its positions already restored):
    // ExecuteDirect with resume = 1 when ip names an instruction of a loaded file, else nothing.
    virtual void ResumeWait(cState* state, uint32_t ip);

    virtual void SetClassManager(cClassManager* manager) = 0;
    virtual void SetGlobals(cScrContainer* globals) = 0;

    // Set by the machine at library load; called by InitScript with the two stack sizes.
    static cVMInterface* (*m_create)(int dataStackSize, int callStackSize);
};

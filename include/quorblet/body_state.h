// cBodyState: one state of a plain body state machine. The game derives its states from it and
// adds them to the machine, which switches between them by name and owns them.
#pragma once

class cModelPart;

class cBodyState
{
public:
    static constexpr int MAX_NAME = 15;

    // The name is cut to MAX_NAME characters.
    explicit cBodyState(const char* name);
    virtual ~cBodyState() = default;
    cBodyState(const cBodyState&) = delete;
    cBodyState& operator=(const cBodyState&) = delete;

    virtual void SetParent(cModelPart* part) { m_pParent = part; }
    virtual void Begin() {}
    virtual void End() {}
    // Called when the machine's command bits changed.
    virtual void Evaluate() {}

    const char* GetName() const { return m_szName; }
    cModelPart* GetParent() const { return m_pParent; }

private:
    char m_szName[MAX_NAME + 1] = {};
    cModelPart* m_pParent = nullptr;
};

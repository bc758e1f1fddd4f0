// An object a script holds in its frame, seen as an `object` value: its words stay in the frame,
// this engine object only names them so calls by name reach its class's functions.
#pragma once

#include "quorblet/class_manager.h"
#include "quorblet/script_object.h"

class cFrameObject : public cBaseClass
{
public:
    // The object's words start at `base` on the data stack of `state`.
    cFrameObject(cState* state, const cVMStackAcc& base, int classIndex, cScrClass* scrClass);
    cObjRecord* GetScr() override { return &m_record; }

private:
    cObjRecord m_record; // borrows the frame's context; owns nothing
};

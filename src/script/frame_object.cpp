// cFrameObject: an object held in a frame, named by an engine handle for by-name calls.
#include "script/frame_object.h"

cFrameObject::cFrameObject(cState* state, const cVMStackAcc& base, int classIndex, cScrClass* scrClass)
{
    m_record.m_scrClass = scrClass;
    m_record.m_state = state;
    m_record.m_classIdx = classIndex;
    m_record.m_basePos = base;
    m_record.m_object = GetHandle();
}

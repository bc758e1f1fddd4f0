// cClass: the root of most engine classes. It carries no data; its one virtual operation is the
// destructor, and it is the object type that stored member-function pointers are called on
// (console member commands, script-exported member functions).
#pragma once

class cClass
{
public:
    cClass() = default;
    cClass(const cClass&) {}
    cClass& operator=(const cClass&) { return *this; }
    virtual ~cClass() = default;
};

// cClassReplicator: the registration record of an engine class that scripts can see.
#pragma once

class cBaseClass;
class cExportInf;

// One static record per class. Name, size, script name and index are constant data; module id,
// base, factory and export information are filled when the class registers at library load.
struct cClassReplicator
{
    const char* className;
    int objectSize;
    const char* scriptName;
    int index;
    int moduleID;
    cClassReplicator* base;
    cBaseClass* (*factory)();
    cExportInf* exportInf;
};

// Registers a class at library load: a static object of this type fills the record's module id,
// base and factory and adds the record to the class manager's registry. The source file of the
// registration orders a module's classes, so that class ids do not depend on the order in which
// the build linked its objects.
class cClassRegistration
{
public:
    cClassRegistration(cClassReplicator& record, cClassReplicator* base, cBaseClass* (*factory)(),
                       const char* source = __builtin_FILE());
};

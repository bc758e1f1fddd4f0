// What scripts see of cScrContainer: its owner, element iteration, child creation, and the
// statics "OBJ_NULL" and "TraceStacks".
#include "quorblet/scr_container.h"

// Builds the record that tells scripts about cScrContainer and hands it to the caller. The record
// is created first, then given its size and base name, and the members are added to it one after
// another.
cExportInf* cScrContainer::ScrExport()
{
    using K = cExportKey;
    cExportInf* information = cExportInf::Create();
    information->m_objectSize = sizeof(cScrContainer);
    information->SetBaseName("cBaseClass");
    // The offset is measured on this very object, so the export needs a live instance.
    s_ExportVar(information, "cScrContainer", "m_owner", ScrMemberOffset(this, &cScrContainer::m_owner),
                SCR_TYPE_OBJECT);
    s_ExportFunction(information, &cScrContainer::First, K::ExportFnc("First", 0, SCR_TYPE_OBJECT, -1, -1));
    s_ExportFunction(information, &cScrContainer::Next, K::ExportFnc("Next", 0, SCR_TYPE_OBJECT, -1, -1));
    s_ExportFunction(information, &cScrContainer::Last, K::ExportFnc("Last", 0, SCR_TYPE_OBJECT, -1, -1));
    // The first -1 is the index, the last one ends the parameter list; between them stand two
    // strings.
    s_ExportFunction(
        information, &cScrContainer::CreateAndAdd,
        K::ExportFnc("CreateAndAdd", 0, SCR_TYPE_VOID, -1, SCR_TYPE_STRING, SCR_TYPE_STRING, -1));
    // This constant and the static function below are exported without the record, so they don't
    // become members of the class.
    s_ExportConstantInt("OBJ_NULL", 0, 0);
    s_ExportStaticFunction(&cBaseClass::TraceStacks,
                           K::ExportFnc("TraceStacks", 0, SCR_TYPE_VOID, -1, SCR_TYPE_STRING, -1), 0);
    return information;
}

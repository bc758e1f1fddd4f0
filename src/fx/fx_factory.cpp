// Class ids to classes.
#include "fx/fx_factory.h"

#include "fx/fx_modifiers.h"
#include "fx/fx_one.h"

cFXBase* NewEffectOfClass(uint32_t classId)
{
    switch (classId)
    {
    case CLASSID_CFXBASE:
        return new cFXBase;
    case CLASSID_CFXONE:
        return new cFXOne;
    default:
        return nullptr;
    }
}

cModBase* NewModifierOfClass(uint32_t classId)
{
    switch (classId)
    {
    case CLASSID_CMODBASE:
        return new cModBase;
    case CLASSID_CMODMAGNET:
        return new cModMagnet;
    case CLASSID_CMODMAGNETS:
        return new cModMagnets;
    case CLASSID_CMODPERTURBATOR:
        return new cModPerturbator;
    case CLASSID_CMODCOLIDER:
        return new cModColider;
    case CLASSID_CMODGENERATOR:
        return new cModGenerator;
    case CLASSID_CMODLODDEBIT:
        return new cModLodDebit;
    case CLASSID_CMODSPEEDER:
        return new cModSpeeder;
    default:
        return nullptr;
    }
}

bool ModifierWritesOwnerRecords(uint32_t classId)
{
    return classId == CLASSID_CMODGENERATOR || classId == CLASSID_CMODLODDEBIT ||
           classId == CLASSID_CMODSPEEDER || classId == CLASSID_CMODINPUT;
}

// Class ids to classes.
#include "fx/fx_factory.h"

#include "quorblet/fx_breaking.h"
#include "fx/fx_frame_modifiers.h"
#include "fx/fx_g.h"
#include "fx/fx_gs.h"
#include "fx/fx_l.h"
#include "fx/fx_modifiers.h"
#include "fx/fx_one.h"
#include "fx/fx_pool.h"
#include "fx/fx_ps.h"
#include "fx/fx_sparks.h"
#include "fx/fx_trail.h"

// Turns numeric class ids into new heap objects, with one switch for effects and a separate one
// for modifiers. The two families do not mix: an id missing from the switch it is given to yields
// null, so callers must test the result before use. Each object comes from plain new and is handed
// over as a base pointer, which leaves its deletion to the caller. A new class needs its header
// and a case here, and a modifier that writes its owner's records must also join the test at the
// end.
cFXBase* NewEffectOfClass(uint32_t classId)
{
    switch (classId)
    {
    case CLASSID_CFXBASE:
        return new cFXBase;
    case CLASSID_CFXONE:
        return new cFXOne;
    case CLASSID_CFXPS:
        return new cFXPS;
    case CLASSID_CFXGS:
        return new cFXGS;
    case CLASSID_CFXG:
        return new cFXG;
    case CLASSID_CFXL:
        return new cFXL;
    case CLASSID_CFXBS:
        return new cFXBS;
    case CLASSID_CFXPOOL:
        return new cFXPool;
    case CLASSID_CFXTRAIL:
        return new cFXTrail;
    case CLASSID_CFXSPARKS:
        return new cFXSparks;
    default:
        return nullptr;
    }
}

// Uses the default constructor, so a modifier starts with its members' own initial values; the
// property defaults in the class table are not applied here.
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
    case CLASSID_CMODINPUT:
        return new cModInput;
    case CLASSID_CMODFADER:
        return new cModFader;
    case CLASSID_CMODSPARK:
        return new cModSpark;
    case CLASSID_CMODTRAIL:
        return new cModTrail;
    default:
        return nullptr;
    }
}

// Unlisted ids, unknown ones included, give false. The class table allows the first three only on
// CFXPS, and the input modifier on CFXPS and CFXGS, so keep this list and those lines in step.
bool ModifierWritesOwnerRecords(uint32_t classId)
{
    return classId == CLASSID_CMODGENERATOR || classId == CLASSID_CMODLODDEBIT ||
           classId == CLASSID_CMODSPEEDER || classId == CLASSID_CMODINPUT;
}

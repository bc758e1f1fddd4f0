// cShaderFunctionManager: creation by kind name, sharing of equal functions, release and the
// per-frame evaluation of the time-driven functions.
#include "quorblet/shader_function_manager.h"

#include "quorblet/debug_system.h"
#include "quorblet/shader_function_complex.h"
#include "quorblet/shader_function_kinds.h"

#include <bit>
#include <strings.h>

namespace
{
// Turns a kind name with values or parameter functions into a shared, reference-counted object. A
// new function is first built in full, then hashed and compared with those already held; an equal
// one takes its place and gains a reference. The list owns the functions and the key index finds
// them by content, so both must change together, and a function's kind and parameters must stay
// fixed once it is shared.
constexpr int kRenderChannel = LOG_CHANNEL_GENERAL;
// Kinds from here up are built on cShaderFunctionComplex; the casts below depend on this split in
// the enum.
constexpr int kFirstComplex = SHADER_FUNCTION_COMPLEX;
// Kinds 27 to 39 repeat the classes of 14 to 26 for shader parameter 2.
constexpr int kParam2Offset = SHADER_FUNCTION_PARAM2 - SHADER_FUNCTION_PARAM;

bool IsParam2(_tShaderFunctionType type)
{
    return type >= SHADER_FUNCTION_PARAM2 && type <= SHADER_FUNCTION_DISTUVPARAM2;
}

// The range includes MATRIXCASCADE, so a cascade may hold other cascades.
bool IsMatrix(const cShaderFunction* f)
{
    return f->GetType() >= SHADER_FUNCTION_MATRIX && f->GetType() <= SHADER_FUNCTION_MATRIXCASCADE;
}

// The kind a key-data check applies to (with its parameter forms), or -1.
int KeyKind(_tShaderFunctionType type)
{
    // KEYFRAMEPARAM2 is 34; less the offset of 13 it becomes 21, KEYFRAMEPARAM, and so reports
    // KEYFRAME.
    const int base = IsParam2(type) ? type - kParam2Offset : type;
    if (base == SHADER_FUNCTION_KEYFRAME || base == SHADER_FUNCTION_KEYFRAMEPARAM)
        return SHADER_FUNCTION_KEYFRAME;
    if (base == SHADER_FUNCTION_TABLE || base == SHADER_FUNCTION_TABLEPARAM) return SHADER_FUNCTION_TABLE;
    return -1;
}

// The running seed makes the order count, so parameters (1, 2) and (2, 1) normally get different
// keys.
size_t Mix(size_t seed, size_t value)
{
    return seed ^ (value + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2));
}

// A hash of what Compare compares: the kind, then the parameter values (0 and -0 alike) or, for
// complex kinds, the keys of the parameter functions. Equal functions have equal keys.
size_t ShareKey(const cShaderFunction* f)
{
    if (!f) return 0;
    size_t key = Mix(0, static_cast<size_t>(f->GetType()));
    if (f->GetType() >= kFirstComplex)
    {
        const auto* complex = static_cast<const cShaderFunctionComplex*>(f);
        key = Mix(key, static_cast<size_t>(complex->GetNumParams()));
        for (int i = 0; i < complex->GetNumParams(); ++i)
            key = Mix(key, ShareKey(complex->GetParam(i)));
        return key;
    }
    key = Mix(key, static_cast<size_t>(f->GetNumParams()));
    for (int i = 0; i < f->GetNumParams(); ++i)
    {
        const float value = f->GetParam(i);
        // The bit pattern is hashed because converting to an integer would give 0.25 and 0.5 the
        // same key.
        key = Mix(key, std::bit_cast<uint32_t>(value == 0.0f ? 0.0f : value));
    }
    return key;
}

cShaderFunction* NewOfKind(_tShaderFunctionType type)
{
    // A parameter 2 kind creates the class of its parameter 1 twin, as SINPARAM2, 28 - 13 = 15,
    // creates SINPARAM. InstanceNewFunction then sets the real kind and dependence.
    switch (IsParam2(type) ? static_cast<_tShaderFunctionType>(type - kParam2Offset) : type)
    {
    case SHADER_FUNCTION_CONSTANT:
        return cShaderFunctionConstant::Create();
    case SHADER_FUNCTION_TIME:
        return cShaderFunctionTime::Create();
    case SHADER_FUNCTION_SIN:
        return cShaderFunctionSin::Create();
    case SHADER_FUNCTION_TRIANGLE:
        return cShaderFunctionTriangle::Create();
    case SHADER_FUNCTION_SQUARE:
        return cShaderFunctionSquare::Create();
    case SHADER_FUNCTION_SAWTOOTH:
        return cShaderFunctionSawTooth::Create();
    case SHADER_FUNCTION_INVSAWTOOTH:
        return cShaderFunctionInvSawTooth::Create();
    case SHADER_FUNCTION_DOUBLESIN:
        return cShaderFunctionDoubleSin::Create();
    case SHADER_FUNCTION_KEYFRAME:
        return cShaderFunctionKeyFrame::Create();
    case SHADER_FUNCTION_TABLE:
        return cShaderFunctionTable::Create();
    case SHADER_FUNCTION_WAVE:
        return cShaderFunctionWave::Create();
    case SHADER_FUNCTION_DIST:
        return cShaderFunctionDist::Create();
    case SHADER_FUNCTION_WAVEUV:
        return cShaderFunctionWaveUV::Create();
    case SHADER_FUNCTION_DISTUV:
        return cShaderFunctionDistUV::Create();
    case SHADER_FUNCTION_PARAM:
        return cShaderFunctionParam::Create();
    case SHADER_FUNCTION_SINPARAM:
        return cShaderFunctionSinParam::Create();
    case SHADER_FUNCTION_TRIANGLEPARAM:
        return cShaderFunctionTriangleParam::Create();
    case SHADER_FUNCTION_SQUAREPARAM:
        return cShaderFunctionSquareParam::Create();
    case SHADER_FUNCTION_SAWTOOTHPARAM:
        return cShaderFunctionSawToothParam::Create();
    case SHADER_FUNCTION_INVSAWTOOTHPARAM:
        return cShaderFunctionInvSawToothParam::Create();
    case SHADER_FUNCTION_DOUBLESINPARAM:
        return cShaderFunctionDoubleSinParam::Create();
    case SHADER_FUNCTION_KEYFRAMEPARAM:
        return cShaderFunctionKeyFrameParam::Create();
    case SHADER_FUNCTION_TABLEPARAM:
        return cShaderFunctionTableParam::Create();
    case SHADER_FUNCTION_WAVEPARAM:
        return cShaderFunctionWaveParam::Create();
    case SHADER_FUNCTION_DISTPARAM:
        return cShaderFunctionDistParam::Create();
    case SHADER_FUNCTION_WAVEUVPARAM:
        return cShaderFunctionWaveUVParam::Create();
    case SHADER_FUNCTION_DISTUVPARAM:
        return cShaderFunctionDistUVParam::Create();
    case SHADER_FUNCTION_VECTOR:
    // COLOR is a vector whose count the table fixes at 4.
    case SHADER_FUNCTION_COLOR:
        return cShaderFunctionVector::Create();
    case SHADER_FUNCTION_MATRIX:
        return cShaderFunctionMatrix::Create();
    case SHADER_FUNCTION_MATRIXROTATE:
        return cShaderFunctionMatrixRotate::Create();
    case SHADER_FUNCTION_MATRIXSCALE:
        return cShaderFunctionMatrixScale::Create();
    case SHADER_FUNCTION_MATRIXTRANSLATE:
        return cShaderFunctionMatrixTranslate::Create();
    case SHADER_FUNCTION_MATRIXCASCADE:
        return cShaderFunctionMatrixCascade::Create();
    default:
        return nullptr; // COMPLEX has no class
    }
}
} // namespace

cShaderFunctionManager::cShaderFunctionManager()
{
    AllocFunctionsList();
}

// Destroys the functions whatever their reference counts, so pointers still held elsewhere become
// invalid.
cShaderFunctionManager::~cShaderFunctionManager()
{
    // Take the list first: a complex function releasing its parameters then finds nothing here,
    // so each function is destroyed once, by this loop.
    cList<cShaderFunction*>* functions = m_pFunctions;
    m_pFunctions = nullptr;
    if (!functions) return;
    for (int i = 0; i < functions->Count(); ++i)
        (*functions)[i]->Destroy();
    delete functions;
}

// Overwrites the pointer without freeing an earlier list, so DeleteFunctionsList must come first
// when one exists.
void cShaderFunctionManager::AllocFunctionsList()
{
    m_pFunctions = new cList<cShaderFunction*>(1024, 256);
    m_byKey.clear();
}

// Destroys none of the listed functions. Share uses the list unchecked, so nothing may be created
// until AllocFunctionsList has run again.
void cShaderFunctionManager::DeleteFunctionsList()
{
    delete m_pFunctions;
    m_pFunctions = nullptr;
    m_byKey.clear();
}

// Gives the table's own spelling, so "sin" returns "SIN", a static string the caller must not
// free. An unknown or null name returns null without a log line, unlike GetFunctionType.
const char* cShaderFunctionManager::GetFunctionName(const char* name)
{
    for (const tShaderFunctionInfo& info : cShaderFunction::m_arrFunctionInfo)
        if (name && strcasecmp(info.name, name) == 0) return info.name;
    return nullptr;
}

_tShaderFunctionType cShaderFunctionManager::GetFunctionType(const char* name)
{
    for (int type = 0; type < SHADER_FUNCTION_TYPES; ++type)
        if (name && strcasecmp(cShaderFunction::m_arrFunctionInfo[type].name, name) == 0)
            return static_cast<_tShaderFunctionType>(type);
    cDebugSystem::SendToLog(kRenderChannel, "Unknown shader function: '%s'\n", name ? name : "");
    return SHADER_FUNCTION_UNKNOWN;
}

// The type indexes the table unchecked, so it must be from 0 to SHADER_FUNCTION_TYPES - 1.
const tShaderFunctionInfo& cShaderFunctionManager::GetFunctionInfo(_tShaderFunctionType type)
{
    return cShaderFunction::m_arrFunctionInfo[type];
}

// Builds a function that is not yet in the list or the index; Share puts it there. A null return
// means the kind has no class.
cShaderFunction* cShaderFunctionManager::InstanceNewFunction(_tShaderFunctionType type, int count)
{
    cShaderFunction* f = NewOfKind(type);
    if (!f) return nullptr;
    // The class is shared with the parameter 1 kind, so that bit is swapped for the parameter 2
    // bit and other bits are kept.
    if (IsParam2(type))
        f->SetDependence((f->GetDependence() & ~SHADER_DEPENDS_PARAM1) | SHADER_DEPENDS_PARAM2);
    f->SetType(type);
    // The manager is set before any parameter is, so later releases go through DeleteFunction.
    if (type >= kFirstComplex) static_cast<cShaderFunctionComplex*>(f)->SetManager(this);
    f->Allocate(count);
    return f;
}

cShaderFunction* cShaderFunctionManager::CreateFunction(const char* name, const float* values, int count)
{
    const _tShaderFunctionType type = GetFunctionType(name);
    if (type >= kFirstComplex) return nullptr;
    // A fixed count from the table overrides the caller's: "SIN" reads four values whatever count
    // says, so the array must hold that many.
    const int params = GetFunctionInfo(type).params >= 0 ? GetFunctionInfo(type).params : count;
    // Checked before anything is built, because evaluation takes the remainder by the period.
    // Values 0, 1, 2, 5 are the pairs (0, 1) and (2, 5), a key-frame period of 2 - 0 = 2.
    const int keys = KeyKind(type);
    const bool validKeys =
        keys < 0 || (keys == SHADER_FUNCTION_KEYFRAME ? cShaderFunctionKeyFrame::ValidKeys(values, params)
                                                      : cShaderFunctionTable::ValidKeys(values, params));
    if (!validKeys)
    {
        cDebugSystem::SendToLog(
            kRenderChannel,
            "Shader function '%s' needs an even count of at least 4 values and a positive "
            "period; %d values refused\n",
            name, params);
        return nullptr;
    }
    cShaderFunction* f = InstanceNewFunction(type, params);
    if (!f) return nullptr;
    for (int i = 0; i < params; ++i)
        f->SetParam(i, values[i]);
    // No evaluation runs here, so a constant gets its value directly.
    if (type == SHADER_FUNCTION_CONSTANT) f->SetValue(values[0]);
    return Share(f);
}

// Once the function is built it takes over one reference to each parameter, whether creation then
// succeeds or fails. When the name is unknown or not a complex kind, the parameters stay with the
// caller.
cShaderFunction* cShaderFunctionManager::CreateFunctionComplex(const char* name,
                                                               cShaderFunction* const* functions, int count)
{
    const _tShaderFunctionType type = GetFunctionType(name);
    if (type < kFirstComplex || type >= SHADER_FUNCTION_TYPES) return nullptr;
    const int params = GetFunctionInfo(type).params >= 0 ? GetFunctionInfo(type).params : count;
    auto* f = static_cast<cShaderFunctionComplex*>(InstanceNewFunction(type, params));
    if (!f) return nullptr;
    bool complete = true;
    for (int i = 0; i < params; ++i)
    {
        cShaderFunction* parameter = functions[i];
        complete = complete && parameter && (type != SHADER_FUNCTION_MATRIXCASCADE || IsMatrix(parameter));
        // Runs even after a bad parameter was found, so that every one handed in is owned by f and
        // released with it.
        f->SetParam(i, parameter);
    }
    if (!complete)
    {
        cDebugSystem::SendToLog(kRenderChannel,
                                "Shader function '%s' lacks a parameter function of its kind\n", name);
        f->Destroy(); // releases the parameter functions it took over
        return nullptr;
    }
    f->Evaluate(0.0f); // its value from the parameters' current values
    return Share(f);
}

cShaderFunction* cShaderFunctionManager::CreateConstantFunction(float value)
{
    return CreateFunction("CONSTANT", &value, 1);
}

// Each call returns a pointer that owes one DeleteFunction. Creating the constant 1 twice gives
// the same pointer with one more reference.
cShaderFunction* cShaderFunctionManager::Share(cShaderFunction* f)
{
    const size_t key = ShareKey(f);
    if (cShaderFunction* equal = FindEqual(f, key))
    {
        // The duplicate was never listed, so it is destroyed directly; a complex one gives back
        // its references to its parameters, while the equal function keeps its own.
        f->Destroy();
        equal->AddRef();
        return equal;
    }
    // Doubling keeps many creations linear; the list's own step would copy it every 256 functions.
    const int count = m_pFunctions->Count();
    // With a capacity of 1024 this first acts at a count of 1023, asking for 2046.
    if (count + 1 >= m_pFunctions->GetCapacity()) m_pFunctions->Reserve(2 * count);
    m_pFunctions->Add(f);
    m_byKey.emplace(key, f);
    return f;
}

// Different functions can collide on a key, so Compare has the last word.
cShaderFunction* cShaderFunctionManager::FindEqual(cShaderFunction* f, size_t key) const
{
    const auto [first, last] = m_byKey.equal_range(key);
    for (auto it = first; it != last; ++it)
        if (it->second->Compare(f)) return it->second;
    return nullptr;
}

int cShaderFunctionManager::IndexOf(const cShaderFunction* f) const
{
    for (int i = 0; i < GetNumFunctions(); ++i)
        if ((*m_pFunctions)[i] == f) return i;
    return -1;
}

// A pointer not in the list, null included, is ignored and its count left alone. Otherwise one
// reference is dropped, and only the last one removes the function.
void cShaderFunctionManager::DeleteFunction(cShaderFunction* function)
{
    const int index = IndexOf(function);
    if (index < 0 || function->DecRef() > 0) return;
    m_pFunctions->RemoveFast(index);
    // The key is computed again from the parameters, so this must come before Destroy and must
    // give the key Share stored. Several entries may have that key, hence the match by pointer.
    const auto [first, last] = m_byKey.equal_range(ShareKey(function));
    for (auto it = first; it != last; ++it)
        if (it->second == function)
        {
            m_byKey.erase(it);
            break;
        }
    // Comes last because a complex function releases its parameters here, which calls
    // DeleteFunction again; by now the list and the index are consistent and the iterators are
    // finished with.
    function->Destroy();
}

// Complex functions are reached too, since SetParam passes them the time bit of their parameters.
// Functions without that bit keep their last value.
void cShaderFunctionManager::EvaluateTimeFunction(float time)
{
    m_fTime = time;
    for (int i = 0; i < GetNumFunctions(); ++i)
    {
        cShaderFunction* f = (*m_pFunctions)[i];
        if (f->GetDependence() & SHADER_DEPENDS_TIME) f->Evaluate(time);
    }
}

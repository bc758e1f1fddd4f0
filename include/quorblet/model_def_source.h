// cModelDefSource: what skins and definitions ask of the model manager while they load: the
// definition a skin belongs to (found by path, or read from the skin's own stream), the file a
// path resolves to, and the load options. The manager installs itself with SetModelDefSource;
// without one a skin finds no definition and paths resolve to themselves.
#pragma once

#include <cstddef>
#include <cstdint>

class cModelDef;
class cModelFileLoad;

// Load options of the model manager, read by the loaders and the bones they create.
constexpr uint16_t MODEL_LOAD_NO_SOUNDS = 0x0001;     // sound bones set up no sounds
constexpr uint16_t MODEL_LOAD_NO_EFFECTS = 0x0002;    // effect bones create no effects
constexpr uint16_t MODEL_LOAD_NO_1ST_PERSON = 0x0004; // first-person skins are not loaded
constexpr uint16_t MODEL_LOAD_FIRST_LOD_ONLY = 0x0008;

class cModelDefSource
{
public:
    virtual ~cModelDefSource() = default;
    // The cached or newly loaded definition of the normalised path; null when it cannot be had.
    virtual cModelDef* PrecacheModel(const char* path) = 0;
    // The same, reading a new definition from the stream (a definition embedded in a skin).
    virtual cModelDef* PrecacheModel(const char* path, cModelFileLoad* file) = 0;
    // The file to open for a model path: 1, or 0 with the output empty when it does not fit.
    virtual int ProcessModelPath(const char* path, char* out, size_t size);
    // 1 when all the option bits are set.
    virtual int TestLoadOptions(uint16_t) { return 0; }
};

void SetModelDefSource(cModelDefSource* source);
cModelDefSource* GetModelDefSource();
// Through the installed source, or a plain copy without one.
int ProcessModelPath(const char* path, char* out, size_t size);

// What a shader script set on a pipeline, read with its kind checked: a script state used as a
// table index must lie inside the table, and a script parameter must be a function of the kind
// the pipeline reads (a scalar, a vector, a matrix). Anything else falls back to the interface's
// default and is reported once per shader, since scripts are outside input.
#pragma once

#include "quorblet/matrix.h"
#include "quorblet/render_color.h"
#include "quorblet/render_pipeline_interface.h"

#include <unordered_set>

class cRenderPipelineScriptParam;
class cShaderFunction;

// The shaders whose script inputs a pipeline has already reported.
class cScriptInputReports
{
public:
    // True the first time for a shader's script parameters.
    bool First(const cRenderPipelineScriptParam* scriptParam)
    {
        return m_reported.insert(scriptParam).second;
    }

private:
    std::unordered_set<const cRenderPipelineScriptParam*> m_reported;
};

// The script inputs of one draw.
class cScriptInputs
{
public:
    using tDefaults = const cRenderPipelineInterface::tRenderPipelineParam*;

    // defaults: the interface's parameter table of `count` entries, by parameter number.
    cScriptInputs(const cRenderPipelineScriptParam* scriptParam, tDefaults defaults, int count,
                  const char* pipeline, cScriptInputReports& reports);

    // The state's value when below `tableSize`, else `fallback`.
    unsigned TableState(int state, unsigned tableSize, unsigned fallback) const;
    unsigned State(int state, unsigned fallback) const;
    float Constant(int parameter) const;
    tColor Vector(int parameter) const;
    m4x4 Matrix(int parameter) const;

private:
    const cShaderFunction* Function(int parameter) const;
    const cRenderPipelineInterface::tRenderPipelineParam* Default(int parameter) const;
    // One log line per shader.
    void Report(const char* input, int number, const char* problem) const;

    const cRenderPipelineScriptParam* m_scriptParam;
    tDefaults m_defaults;
    int m_count;
    const char* m_pipeline;
    cScriptInputReports& m_reports;
};

// The default parameter table of an interface class, for pipelines that read their parameters.
template <class Interface> class cReadableInterface : public Interface
{
public:
    cScriptInputs::tDefaults Defaults() const { return this->m_pParams; }
    int DefaultCount() const { return this->m_nParams; }
};

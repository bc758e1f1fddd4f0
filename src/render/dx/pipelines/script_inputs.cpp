// Checked reading of a shader's script states and parameters.
#include "render/dx/pipelines/script_inputs.h"

#include "quorblet/debug_system.h"
#include "quorblet/render_pipeline_script_param.h"
#include "quorblet/shader_function_complex.h"

#include <cstring>

namespace
{
bool IsScalar(const cShaderFunction& f)
{
    // Relies on the order of the enum: the kinds from CONSTANT up to, but not including, COMPLEX
    // count as scalars.
    return f.GetType() >= SHADER_FUNCTION_CONSTANT && f.GetType() < SHADER_FUNCTION_COMPLEX;
}

bool IsVector(const cShaderFunction& f)
{
    // The kind is tested before the cast, and the size makes sure that a whole colour is there for
    // Vector to read.
    return (f.GetType() == SHADER_FUNCTION_VECTOR || f.GetType() == SHADER_FUNCTION_COLOR) &&
           static_cast<const cShaderFunctionComplex&>(f).GetSize() >= sizeof(tColor);
}

bool IsMatrix(const cShaderFunction& f)
{
    // Here both ends of the enum range count as matrices.
    return f.GetType() >= SHADER_FUNCTION_MATRIX && f.GetType() <= SHADER_FUNCTION_MATRIXCASCADE &&
           static_cast<const cShaderFunctionComplex&>(f).GetSize() >= sizeof(m4x4);
}

bool Named(const cRenderPipelineInterface::tRenderPipelineParam& p, const char* kind)
{
    return p.functionName && std::strcmp(p.functionName, kind) == 0;
}

float Value(const cRenderPipelineInterface::tRenderPipelineParam& p, int i)
{
    // Values past the entry's count read as 0, so a default with three values gives a vector whose
    // fourth component is 0.
    return i < p.count ? p.values[i] : 0.0f;
}
} // namespace

cScriptInputs::cScriptInputs(const cRenderPipelineScriptParam* scriptParam, tDefaults defaults, int count,
                             const char* pipeline, cScriptInputReports& reports)
    : m_scriptParam(scriptParam), m_defaults(defaults), m_count(count), m_pipeline(pipeline),
      m_reports(reports)
{
}

unsigned cScriptInputs::State(int state, unsigned fallback) const
{
    // A script with too few states gets the fallback without a report.
    if (m_scriptParam && state < m_scriptParam->GetNumStates()) return m_scriptParam->GetState(state);
    return fallback;
}

unsigned cScriptInputs::TableState(int state, unsigned tableSize, unsigned fallback) const
{
    const unsigned value = State(state, fallback);
    // The comparison is unsigned, so a -1 from a script becomes a huge value and is refused too.
    // The fallback is returned unchecked: callers must pass one that lies inside the table.
    if (value < tableSize) return value;
    Report("state", state, "lies outside its table");
    return fallback;
}

const cShaderFunction* cScriptInputs::Function(int parameter) const
{
    return m_scriptParam ? m_scriptParam->GetFunction(parameter) : nullptr;
}

const cRenderPipelineInterface::tRenderPipelineParam* cScriptInputs::Default(int parameter) const
{
    return m_defaults && parameter >= 0 && parameter < m_count ? &m_defaults[parameter] : nullptr;
}

void cScriptInputs::Report(const char* input, int number, const char* problem) const
{
    // Reports are keyed by the script parameters alone, so after a shader's first problem its
    // later ones stay silent, even for another state or parameter.
    if (m_reports.First(m_scriptParam))
        cDebugSystem::SendToLog(0, "Pipeline '%s': script %s %d %s; the default is used\n", m_pipeline, input,
                                number, problem);
}

float cScriptInputs::Constant(int parameter) const
{
    const cShaderFunction* f = Function(parameter);
    if (f && IsScalar(*f)) return f->GetValue();
    // Only a function of the wrong kind is reported; an absent one takes the default silently.
    if (f) Report("parameter", parameter, "is not a scalar");
    const auto* p = Default(parameter);
    return p ? Value(*p, 0) : 0.0f;
}

tColor cScriptInputs::Vector(int parameter) const
{
    const cShaderFunction* f = Function(parameter);
    if (f && IsVector(*f)) return static_cast<const cShaderFunctionComplex*>(f)->GetColor();
    if (f) Report("parameter", parameter, "is not a vector");
    const auto* p = Default(parameter);
    // Without a default entry a vector is all ones, whereas Constant gives 0.
    if (!p) return {1.0f, 1.0f, 1.0f, 1.0f};
    return {Value(*p, 0), Value(*p, 1), Value(*p, 2), Value(*p, 3)};
}

m4x4 cScriptInputs::Matrix(int parameter) const
{
    const cShaderFunction* f = Function(parameter);
    if (f && IsMatrix(*f)) return static_cast<const cShaderFunctionComplex*>(f)->GetMat4x4();
    if (f) Report("parameter", parameter, "is not a matrix");
    // Starts as identity, which is also the result for a default that is neither a scale nor a
    // translation.
    m4x4 m = i4x4;
    const auto* p = Default(parameter);
    // A scale replaces the first three diagonal elements: values 2, 3, 4 give a diagonal of 2, 3,
    // 4, 1.
    if (p && Named(*p, "MATRIXSCALE"))
        for (int axis = 0; axis < 3; ++axis)
            m.m[axis][axis] = Value(*p, axis);
    // The translation goes into the fourth row, as for row vectors multiplied from the left.
    if (p && Named(*p, "MATRIXTRANSLATE"))
        for (int axis = 0; axis < 3; ++axis)
            m.m[3][axis] = Value(*p, axis);
    return m;
}

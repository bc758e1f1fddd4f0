// The built-in pipeline interfaces: their script states and parameters with defaults, texture
// counts and parameter blocks. Each class has a registration record and the identifier (its
// position in the interface table) given at library load. The device's pipelines derive their
// own interfaces from these.
#pragma once

#include "quorblet/render_pipeline_interface.h"

class cRSDGeometry;

// The common declarations of a built-in interface class: its record, identifier and factory.
#define QB_PIPELINE_INTERFACE_CLASS(Class)                                                                   \
public:                                                                                                      \
    static tPipelineInterfaceRepl m_replicator;                                                              \
    static int m_nIdentifier;                                                                                \
    static cRenderPipelineInterface* CreateObject()                                                          \
    {                                                                                                        \
        return new Class;                                                                                    \
    }                                                                                                        \
    const tPipelineInterfaceRepl* GetReplicator() override                                                   \
    {                                                                                                        \
        return &m_replicator;                                                                                \
    }                                                                                                        \
    Class();

// Texture counts and parameter-block size shared by the built-in classes.
template <int MinTextures, int MaxTextures, int ParamSize>
class cPipelineInterfaceShape : public cRenderPipelineInterface
{
public:
    using cRenderPipelineInterface::cRenderPipelineInterface;
    int GetParamSize() override { return ParamSize; }
    int GetNumMinScriptTextures() override { return MinTextures; }
    int GetNumMaxScriptTextures() override { return MaxTextures; }
};

class cPipelineInterfaceLine : public cPipelineInterfaceShape<0, 0, 0>
{
    QB_PIPELINE_INTERFACE_CLASS(cPipelineInterfaceLine)
};

class cPipelineInterfacePrelit : public cPipelineInterfaceShape<1, 1, 0>
{
    QB_PIPELINE_INTERFACE_CLASS(cPipelineInterfacePrelit)
};

class cPipelineInterfaceLit : public cPipelineInterfaceShape<1, 1, 0>
{
    QB_PIPELINE_INTERFACE_CLASS(cPipelineInterfaceLit)
};

class cPipelineInterfaceSpec : public cPipelineInterfaceShape<2, 2, 0>
{
    QB_PIPELINE_INTERFACE_CLASS(cPipelineInterfaceSpec)
};

class cPipelineInterfacePrelitDP : public cPipelineInterfaceShape<2, 2, 0>
{
    QB_PIPELINE_INTERFACE_CLASS(cPipelineInterfacePrelitDP)
};

class cPipelineInterfaceLitDP : public cPipelineInterfaceShape<2, 2, 0>
{
    QB_PIPELINE_INTERFACE_CLASS(cPipelineInterfaceLitDP)
};

// Perturbed reflection and refraction. One PertRR interface is current at a time (m_pInstance);
// the device's interface answers the reflection-target operations.
class cPipelineInterfacePertRR : public cPipelineInterfaceShape<2, 3, 64>
{
    QB_PIPELINE_INTERFACE_CLASS(cPipelineInterfacePertRR)
    ~cPipelineInterfacePertRR() override;

    static cPipelineInterfacePertRR* m_pInstance;
    // Gates other subsystems may change between draws; both on at load.
    static int m_bUseReflection;
    static int m_bUseRefraction;
    static cPipelineInterfacePertRR* GetInstance() { return m_pInstance; }

    // The halving and shifting matrix of texture projection.
    void SetDefaultPipelineParam(cRenderPipelineParam* param) override;
    virtual const char* GetPipelineName() { return "PertRR"; }
    virtual const char* GetDefaultRSD(const char* /*name*/) { return "RSDPertRR"; }
    // Non-zero when the reflection target is bound.
    virtual int SetRenderTarget() { return 0; }
    virtual void RestoreRenderTarget() {}
    virtual int GetReflectionSupported() { return 0; }
    virtual int GetRefractionSupported() { return 0; }
};

class cPipelineInterfaceTempSky : public cPipelineInterfaceShape<2, 2, 0>
{
    QB_PIPELINE_INTERFACE_CLASS(cPipelineInterfaceTempSky)
};

// Projected shadows: a 4x4 matrix and a float in the parameter block.
class cPipelineInterfaceShadowed : public cPipelineInterfaceShape<2, 2, 68>
{
    QB_PIPELINE_INTERFACE_CLASS(cPipelineInterfaceShadowed)
    void SetDefaultPipelineParam(cRenderPipelineParam* param) override;
};

class cPipelineInterfaceParticleTank : public cPipelineInterfaceShape<1, 1, 0>
{
    QB_PIPELINE_INTERFACE_CLASS(cPipelineInterfaceParticleTank)
};

class cPipelineInterfaceDecal : public cPipelineInterfaceShape<1, 1, 0>
{
    QB_PIPELINE_INTERFACE_CLASS(cPipelineInterfaceDecal)
};

class cPipelineInterfaceBloom : public cPipelineInterfaceShape<0, 0, 0>
{
    QB_PIPELINE_INTERFACE_CLASS(cPipelineInterfaceBloom)
};

class cPipelineInterfaceWarp : public cPipelineInterfaceShape<0, 1, 0>
{
    QB_PIPELINE_INTERFACE_CLASS(cPipelineInterfaceWarp)
};

// The sky dome's source geometry: records of 7 floats (position, then u, v as the fourth and
// fifth), and 16-bit indices.
struct tRSDASkySource
{
    float* vertices;
    int vertexCount;
    unsigned short* indices;
    int indexCount;
};

// The layered sky. The device's interface makes the sky geometry and sets m_pInstance.
class cPipelineInterfaceASky : public cPipelineInterfaceShape<16, 16, 8>
{
    QB_PIPELINE_INTERFACE_CLASS(cPipelineInterfaceASky)

    static cPipelineInterfaceASky* m_pInstance;
    static int m_skymode; // the cap on the sky detail
    static cPipelineInterfaceASky* GetInstance() { return m_pInstance; }
    // Texture coordinates that project the dome onto a plane seen from below.
    static void CreateMAP(tRSDASkySource* source);

    void SetDefaultPipelineParam(cRenderPipelineParam* param) override;
    virtual const char* GetPipelineName() { return "ASky"; }
    virtual cRSDGeometry* CreateRSD(tRSDASkySource* /*source*/) { return nullptr; }
};

class cPipelineInterfaceToon : public cPipelineInterfaceShape<2, 2, 0>
{
    QB_PIPELINE_INTERFACE_CLASS(cPipelineInterfaceToon)

    // The number of Toon script parameters as a float. (Named apart from the virtual
    // GetParamSize, whose signature it would share.)
    static float GetStaticParamSize();
    // Default value `index` of Toon parameter `parameter`; 0 outside the table.
    static float GetParam(int parameter, int index);
    virtual const char* GetPipelineName() { return "Toon"; }
};

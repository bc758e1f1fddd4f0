// Test-side builder of compiled projects: the chunks the compiler writes for a source file, in
// its order, from a few plain records.
#pragma once

#include "quorblet/xsc_format.h"

#include <string>
#include <vector>

namespace test
{
// One source file, which becomes one section. A field left empty still yields its chunk, except
// that GLOBALS depends on there being instances.
struct XscFile
{
    std::string name;
    std::vector<std::string> dependencies;
    std::vector<tXscFunction> functions;
    std::vector<tXscClass> classes;
    std::vector<std::string> strings;
    std::vector<tXscLink> links;
    std::vector<uint32_t> constants;
    std::vector<tScrInstruction> code;
    std::vector<tXscInstance> instances;
    // Written only together with instances; values without an instance are dropped.
    std::vector<tXscValue> values;
};

// The other fields keep their defaults, which is all that ID and DEBUGINFO need here; the
// remaining kinds get their contents assigned afterwards.
inline tXscChunk XscChunk(uint8_t kind)
{
    tXscChunk chunk;
    chunk.kind = kind;
    return chunk;
}

// Section i of a project: INFO, (section 0: FILEINFO, DEBUGINFO), DEP, (section 0: EXP), ID,
// GLFNC, CLS, STR, LNK, GLOCST, COD, and GLOBALS when the file has instances.
inline tXscSection XscSectionOf(const XscFile& file, bool first, const tXscExp& exp,
                                const std::vector<std::string>& paths)
{
    tXscSection section;
    tXscChunk info = XscChunk(XSC_INFO);
    info.fileName = file.name;
    section.chunks.push_back(info);
    if (first)
    {
        tXscChunk fileInfo = XscChunk(XSC_FILEINFO);
        fileInfo.texts = paths;
        section.chunks.push_back(fileInfo);
        section.chunks.push_back(XscChunk(XSC_DEBUGINFO));
    }
    tXscChunk dep = XscChunk(XSC_DEP);
    dep.texts = file.dependencies;
    section.chunks.push_back(dep);
    if (first)
    {
        tXscChunk expChunk = XscChunk(XSC_EXP);
        expChunk.exp = exp;
        section.chunks.push_back(expChunk);
    }
    section.chunks.push_back(XscChunk(XSC_ID));
    tXscChunk glfnc = XscChunk(XSC_GLFNC);
    glfnc.functions = file.functions;
    section.chunks.push_back(glfnc);
    tXscChunk cls = XscChunk(XSC_CLS);
    cls.classes = file.classes;
    section.chunks.push_back(cls);
    tXscChunk str = XscChunk(XSC_STR);
    str.texts = file.strings;
    section.chunks.push_back(str);
    tXscChunk lnk = XscChunk(XSC_LNK);
    lnk.links = file.links;
    section.chunks.push_back(lnk);
    tXscChunk glocst = XscChunk(XSC_GLOCST);
    glocst.constants = file.constants;
    section.chunks.push_back(glocst);
    tXscChunk cod = XscChunk(XSC_COD);
    cod.code = file.code;
    section.chunks.push_back(cod);
    if (!file.instances.empty())
    {
        tXscChunk globals = XscChunk(XSC_GLOBALS);
        globals.instances = file.instances;
        globals.values = file.values;
        section.chunks.push_back(globals);
    }
    return section;
}

// The names are collected in a pass of their own because section 0 lists every file, including
// those whose sections are built later. Files and sections share one order, and an empty list
// gives a project without sections.
inline tXscProject XscProjectOf(const std::vector<XscFile>& files, const tXscExp& exp)
{
    std::vector<std::string> paths;
    for (const XscFile& file : files)
        paths.push_back(file.name);
    tXscProject project;
    for (size_t i = 0; i < files.size(); ++i)
        project.sections.push_back(XscSectionOf(files[i], i == 0, exp, paths));
    return project;
}

// The parameter list is taken by value and moved into the record. Fields that cannot be passed,
// such as latent or inherit, keep their defaults until the caller sets them on the result.
inline tXscFunction XscFunction(const std::string& name, int word, int frameBytes,
                                std::vector<uint32_t> params = {})
{
    tXscFunction function;
    // Every function made here has this result type; a test that needs another must overwrite it.
    function.resultType = 0x7FFFFFD8;
    function.name = name;
    function.word = word;
    function.frameBytes = frameBytes;
    function.params = std::move(params);
    return function;
}
} // namespace test

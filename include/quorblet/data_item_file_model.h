// cDataItemFile_Model: the data-item file of models. It declares the keys of the mesh ("lod"
// root, "mesh" nodes), skeleton ("skeleton" root, nested "node" bones) and animation
// ("animation" root, "control" nodes) formats, and imports the plain text an art tool's exporter
// writes (a mesh list, a skeleton, an animation, a sound track) into trees of those formats.
//
// Exporter text is checked as it is read: every count against the text that remains, every
// number (the end of the text inside a row of numbers is an error), every name against what the
// data-item text can hold. A broken text is one traced error and no tree.
#pragma once

#include "quorblet/data_item_file.h"

#include <memory>

class cDataItemFile_Model : public cDataItemFile
{
public:
    enum eExport
    {
        EXPORT_SKEL,
        EXPORT_ANIM,
        EXPORT_SOUND,
        EXPORT_MESH,
    };

    // Each declares the header keys and then its own; a key declared already keeps its first
    // declaration, so one pool may hold several formats.
    void DeclareMesh();
    void DeclareSkel();
    void DeclareAnim();
    // The keys of the format an importer kind builds (sound tracks are animations).
    void Declare(eExport kind);

    // Import exporter text from a file into a tree with the root "skeleton", "animation",
    // "animation" or "lod": 0 when the file cannot be read (the file object is then left as it
    // was); broken text is fatal. They have the form Convert takes.
    int LoadSkel(const char* path);
    int LoadAnim(const char* path);
    int LoadSound(const char* path);
    int LoadMesh(const char* path);
    // The same over text in memory: 0, logged, when it is broken.
    int ImportText(eExport kind, const char* name, const char* text, unsigned size);

protected:
    // The readers of one mesh, each appending the item it builds to the mesh node.
    int LoadMeshShaderList(cDataItemNode& mesh, int shaderCount);
    int LoadMeshBoneList(cDataItemNode& mesh, int count);
    int LoadMeshVertexLinkList(cDataItemNode& mesh, int vertexCount, int linksPerVertex);
    int LoadMeshVertexList(cDataItemNode& mesh, int vertexCount, int prelit);
    int LoadMeshTriangleList(cDataItemNode& mesh, int triangleCount, int extraValue);

    // A new item of a key this class declared.
    template <class tItem> std::unique_ptr<tItem> Make(const char* key)
    {
        cDataItem* item = GetDefPool().CreateItem(key);
        QB_ASSERT(item != nullptr);
        return std::unique_ptr<tItem>(static_cast<tItem*>(item));
    }
    // Declares the format's keys and starts the tree; 0, traced, when the pool has no room left
    // for them.
    int StartImport(eExport kind, const char* rootKey);
    // 1 when count items of valuesEach numbers can follow in the text; 0, traced, otherwise.
    int CheckCount(const char* what, int count, int valuesEach);
    // A token that becomes a name or a word of the tree; null, traced, when there is none or the
    // tree could not hold it.
    const char* ScanName(const char* what, int asWord);
    // A float item (fields 1) or custom float item of count rows read from the text after its
    // count; null on error.
    std::unique_ptr<cDataItem> ScanKeys(const char* key, int fields);
    // count visibility keys: integers scaled by 1/65535.
    std::unique_ptr<cDataItem> ScanVisibility(int count);

private:
    int ReadSkel();
    int ReadAnim();
    int ReadSound();
    int ReadMesh();
    // Reads one bone; 0 on error.
    int ReadBone(int index, cDataItemNode** nodes, int* depths);
    // The control node with its name: 1, 0 on error, -1 when the text ends before the name.
    int StartControl(std::unique_ptr<cDataItemNode>& control);
    // Reads one control; 0 on error, -1 when the text ends before its name.
    int ReadKeyframeControl();
    int ReadLightControl();
    int ReadSoundControl();
    int ReadMeshOfType(cDataItemNode& mesh, const char* type);
    static tReader ReaderOf(eExport kind);
};

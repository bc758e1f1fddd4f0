// cRenderPipelineParam: a pipeline's parameter block, bytes from the tracked heap that the
// pipeline lays out itself. Values are stored at byte offsets; an access that does not fit in the
// block is logged and ignored (reads give zero). Pooled ("cRenderPipelineParam").
#pragma once

#include "quorblet/box.h"
#include "quorblet/matrix.h"
#include "quorblet/mem_pool.h"
#include "quorblet/render_color.h"

#include <cstring>

class cRenderPipelineParam
{
    QB_POOLED_CLASS()

public:
    // An empty block (size 0); null when the pool has no cell.
    static cRenderPipelineParam* Create() { return new cRenderPipelineParam; }
    // Deletes the block and nulls the pointer; null is ignored.
    static void Destroy(cRenderPipelineParam*& param);

    virtual ~cRenderPipelineParam();
    cRenderPipelineParam(const cRenderPipelineParam&) = delete;
    cRenderPipelineParam& operator=(const cRenderPipelineParam&) = delete;

    // Replaces the data by n bytes, not cleared.
    void Init(unsigned n);
    unsigned GetSize() const { return m_nSize; }
    // Address of a byte of the block; null when the offset lies outside it.
    unsigned char* GetMemZone(int offset);

    void SetValue(int offset, float value) { Put(offset, value); }
    void SetValue(int offset, int value) { Put(offset, value); }
    void SetValue(int offset, const tVect3& value) { Put(offset, value); }
    void SetValue(int offset, const tColor& value) { Put(offset, value); }
    void SetValue(int offset, const tAABB& value) { Put(offset, value); }
    void SetValue(int offset, const m3x3& value) { Put(offset, value); }
    void SetValue(int offset, const m4x4& value) { Put(offset, value); }
    void SetValue(int offset, void* pointer) { Put(offset, pointer); }
    void SetValue(int offset, tAABB* pointer) { Put(offset, pointer); }
    void SetValue(int offset, m3x3* pointer) { Put(offset, pointer); }
    void SetValue(int offset, m4x4* pointer) { Put(offset, pointer); }

    float GetValueFloat(int offset) const { return Take<float>(offset); }
    int GetValueInt(int offset) const { return Take<int>(offset); }
    tVect3 GetValueTVect3(int offset) const { return Take<tVect3>(offset); }
    tColor GetValueTColor(int offset) const { return Take<tColor>(offset); }
    tAABB GetValueTAABB(int offset) const { return Take<tAABB>(offset); }
    m3x3 GetValueM3x3(int offset) const { return Take<m3x3>(offset); }
    m4x4 GetValueM4x4(int offset) const { return Take<m4x4>(offset); }
    void* GetValuePVOID(int offset) const { return Take<void*>(offset); }
    tAABB* GetValuePTAABB(int offset) const { return Take<tAABB*>(offset); }
    m3x3* GetValuePM3x3(int offset) const { return Take<m3x3*>(offset); }
    m4x4* GetValuePM4x4(int offset) const { return Take<m4x4*>(offset); }

private:
    cRenderPipelineParam() = default;

    void Release();
    bool Fits(int offset, std::size_t bytes) const;
    template <class T> void Put(int offset, const T& value)
    {
        if (Fits(offset, sizeof(T))) std::memcpy(m_pData + offset, &value, sizeof(T));
    }
    template <class T> T Take(int offset) const
    {
        T value{};
        if (Fits(offset, sizeof(T))) std::memcpy(&value, m_pData + offset, sizeof(T));
        return value;
    }

    unsigned char* m_pData = nullptr;
    unsigned m_nSize = 0;
};

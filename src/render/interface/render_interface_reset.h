// The blocks one device reset keeps while there is no device: each owner's save block, and the
// texture handles, until they are restored into the next device.
#pragma once

#include "quorblet/render_interface.h"
#include "render/interface/render_reset_textures.h"

#include <vector>

struct cRenderInterface::tSavedResources
{
    using tBlock = std::vector<unsigned char>;

    tBlock dictionaries;
    tBlock streamData;
    tBlock shaders;
    tBlock pipelines;
    tBlock textures;
    tBlock device;
    cTextureHandleRecord textureHandles;
};

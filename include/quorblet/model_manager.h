// cModelManager: what the renderer needs of the model manager (global `modelManager`, created
// and deleted with the render interface): a cache of model definitions that can be emptied
// before the render device goes away.
#pragma once

// Holds no models yet: the cache is emptied by ClearCache, which the render interface calls
// before it destroys the device.
class cModelManager
{
public:
    cModelManager() = default;
    virtual ~cModelManager() = default;
    cModelManager(const cModelManager&) = delete;
    cModelManager& operator=(const cModelManager&) = delete;

    void ClearCache() {}
};

// Created by InitRenderInterface, deleted by DoneRenderInterface; null outside.
extern cModelManager* modelManager;

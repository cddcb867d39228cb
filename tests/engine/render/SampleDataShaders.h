#pragma once
// Start-up's bulk load of every registered shader from the sample data's stub shaders (shader folder 0).
#include "engine/render/EngineExtensions/EffectInstall.h"
#include "engine/render/device/ShaderRegistry.h"
#include "engine/scene/assets/AssetLoaderSettings.h"

#include <cstdlib>
#include <string>

// False when the tests are not given the sample data folder (ROOKFIELD_TEST_DATA).
inline bool LoadSampleDataShaders()
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData)
        return false;
    RegisterEffectShaders();
    SetShaderFolder(0, (std::string(szData) + "/Shaders/").c_str());
    LoadAllVertexShaders();
    LoadAllPixelShaders();
    return true;
}

/*
 * Registers the scene's initialisers in the engine's hook table by address, without running them
 * here.
 */
#include "engine/scene/SceneEngineModules.h"

#include "engine/foundation/EngineModules.h"
#include "engine/scene/AnimationComposerPools.h"
#include "engine/scene/AssetLoaderSettings.h"
#include "engine/scene/AssetTables.h"

void InstallSceneEngineModules()
{
    // Must stay a reference, as pointers stored in a copy would be lost on return.
    SEngineModuleHooks& h = GetEngineModuleHooks();
    h.pfnInitXmlParser = &InitXmlParser;
    h.pfnInitAnimationComposerPools = &InitAnimationComposerPools;
    InstallAssetTableHooks();
}

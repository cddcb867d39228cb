/*
 * Stores the XML parser and composer pool initialisers as hooks without running them, then lets
 * InstallAssetTableHooks add those of the asset tables.
 */
#include "engine/scene/assets/SceneEngineModules.h"

#include "engine/foundation/core/EngineModules.h"
#include "engine/scene/anim/AnimationComposerPools.h"
#include "engine/scene/assets/AssetLoaderSettings.h"
#include "engine/scene/assets/AssetTables.h"

void InstallSceneEngineModules()
{
    SEngineModuleHooks& h = GetEngineModuleHooks();
    h.pfnInitXmlParser = &InitXmlParser;
    h.pfnInitAnimationComposerPools = &InitAnimationComposerPools;
    InstallAssetTableHooks();
}

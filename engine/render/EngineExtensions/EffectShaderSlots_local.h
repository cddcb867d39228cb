/*
 * Gathers the functions through which the registration list reaches the shader slots of the effect
 * sources. The slots shown with these effects sit in unnamed namespaces, so such a function is the
 * way to them from another file. In the explode radius, hidden object and layered material sources
 * it returns two static arrays of slot pointers, first the vertex slots, then the pixel slots.
 * Their draw functions bind the same slot objects and return 0 when a pair does not bind.
 */
#pragma once
// The shader slots of each effect source file of the renderer, for the registration list of
// EffectInstall.cpp.
#include "engine/render/device/ShaderRegistry.h"

SShaderSlotList BloomSeparableShaderSlots(); // EngineExtensions/Bloom/BloomSeparable.cpp
SShaderSlotList BlurEffectsShaderSlots(); // EngineExtensions/Blur/BlurEffects.cpp
SShaderSlotList DefaultShaderSlots(); // EngineExtensions/Default/DefaultShaders.cpp
SShaderSlotList DeferredPointLightShaderSlots(); // EngineExtensions/Deferred/DeferredPointLight.cpp
SShaderSlotList DepthDecalsShaderSlots(); // EngineExtensions/Decals/DepthDecals.cpp
SShaderSlotList DownscaleChainShaderSlots(); // EngineExtensions/DownscaleRenderer/DownscaleChain.cpp
SShaderSlotList EffectLibraryShaderSlots(); // EngineExtensions/EffectLibraryShaders.cpp
SShaderSlotList ExplodeRadiusShaderSlots(); // EngineExtensions/ExplodeRadius/ExplodeRadius.cpp
SShaderSlotList HiddenObjectsShaderSlots(); // EngineExtensions/HiddenObjects/HiddenObjects.cpp
SShaderSlotList InterfaceEffectsShaderSlots(); // EngineExtensions/2DViewport/InterfaceEffects.cpp
// Covers several effect files at once: the leaves, the layered, the rain, the decal and the scroll
// shaders.
SShaderSlotList LayeredMaterialsShaderSlots(); // EngineExtensions/Layered/LayeredMaterials.cpp
SShaderSlotList LitMaterialsShaderSlots(); // EngineExtensions/Rookfield/LitMaterials.cpp
SShaderSlotList PointLightEffectsShaderSlots(); // EngineExtensions/Lights/PointLightEffects.cpp
SShaderSlotList PositionColorShaderSlots(); // EngineExtensions/Debug/PositionColorShader.cpp
SShaderSlotList RainParticlesShaderSlots(); // EngineExtensions/Rain/RainParticles.cpp
SShaderSlotList ScreenEffectsShaderSlots(); // EngineExtensions/Screen/ScreenEffects.cpp
SShaderSlotList SeparableGaussianShaderSlots(); // EngineExtensions/SeparableGaussian/SeparableGaussian.cpp
SShaderSlotList ShadowParaboloidShaderSlots(); // EngineExtensions/Paraboloid/ShadowParaboloid.cpp
SShaderSlotList ShadowShaderSlots(); // EngineExtensions/Shadow/Shadow.cpp
SShaderSlotList SpotAndDirectionalLightsShaderSlots(); // EngineExtensions/Lights/SpotAndDirectionalLights.cpp
// The one entry here whose source lies outside EngineExtensions.
SShaderSlotList SpriteBatchShaderSlots(); // frame/SpriteBatch.cpp
SShaderSlotList VolumeFogShaderSlots(); // EngineExtensions/VolumeFog/VolumeFog.cpp
SShaderSlotList WaterEffectsShaderSlots(); // EngineExtensions/water/WaterEffects.cpp
SShaderSlotList WorldItemsShaderSlots(); // EngineExtensions/WorldItems/WorldItems.cpp
SShaderSlotList ZPassShaderSlots(); // EngineExtensions/ZPass/ZPassShaders.cpp

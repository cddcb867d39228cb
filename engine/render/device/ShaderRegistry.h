#pragma once
// Shader registration: every effect declares the vertex and pixel shaders it needs as slots beside its code.
// Start-up registers the slots (RegisterEffectShaders, engine/render/EngineExtensions/EffectInstall.h) into
// one of two process-wide lists (newest first), then walks both lists and loads every shader whose handle
// variable is still empty, so that drawing code binds ready handles.
//
// Registration runs on the main thread at start-up, before any load; the bulk load and the loads on first
// use run on the main thread (start-up) or the drawing thread (an effect whose shader is still missing). The
// lists never change after start-up, so walking them takes no lock.
#include <cstdint>
#include <span>

#include "engine/render/device/ShaderProgram.h"

struct PixelShaderRegistration
{
    PixelShaderRegistration* m_pNext;     // registered before this one; null for the first
    PixelShaderRecord** m_ppHandle;       // the effect's handle variable (null until loaded)
    const char* m_szName;                 // file name without folder and suffix
};

struct VertexShaderRegistration
{
    VertexShaderRegistration* m_pNext;
    VertexShaderRecord** m_ppHandle;
    uint64_t* m_pLayoutMask;              // receives the input signature's mask; 0xFFFFFFFF until loaded
    const char* m_szName;
};

// Fill the object and push it at the head of its list; return the object.
PixelShaderRegistration* RegisterPixelShader(PixelShaderRegistration* pReg, const char* szName,
                                             PixelShaderRecord** ppHandle);
VertexShaderRegistration* RegisterVertexShader(VertexShaderRegistration* pReg, const char* szName,
                                               VertexShaderRecord** ppHandle, uint64_t* pLayoutMask);

// Heads of the lists (the last registered), for diagnostics and tests.
PixelShaderRegistration* GetPixelShaderRegistrations();
VertexShaderRegistration* GetVertexShaderRegistrations();

// Bulk load, from the head: every registration whose handle variable is still null is loaded; a missing
// file is reported by the loader and the walk goes on. Results are not gathered.
void LoadAllVertexShaders();
void LoadAllPixelShaders();

// Releases the device objects of every registered handle and empties the handle variables (layout masks
// back to 0xFFFFFFFF), so the next use loads again: a device replaced (tests, device loss) or process exit.
void ReleaseRegisteredShaders();

// The renderer's shader finder: "<folder><name>_v.bin" / "_p.bin" from the shader folders (the first that
// holds the file). A missing file writes "Cannot find vertex shader file : %s\n" (pixel) to the engine log
// and "Cannot find vertex shader file %s" to the debugger output and returns kShaderFileMissing with the
// variables untouched; otherwise "Loading vertex shader file %s", the file is tracked for reloading and the
// result is that of CreateVertexShaderFromFile (CreatePixelShaderFromFile).
int32_t LoadVertexShader(const char* szName, uint64_t* pLayoutMask, VertexShaderRecord** ppHandle);
int32_t LoadPixelShader(const char* szName, PixelShaderRecord** ppHandle);

// The effect files of the library, in the order in which their shaders register (the bulk load walks them
// from the last). Each slot names its file:
//     CVertexShaderSlot s_vsShadow{EShaderFile::eShadow, "Shadow"};
// and within a file the slots register in the order in which they are defined.
enum class EShaderFile : int
{
    e2DShader,                  // 2D/2DShader
    eVideoAlpha,                // Video/VideoAlpha
    eBlurZ,                     // BlurZ/BlurZ
    eVolumeFogUpdate,           // volume fog update (no effect file of its own)
    eFogShader,                 // Deferred/FogShader
    eHiddenObjShader,           // HiddenObjects/HiddenObjShader
    eShadow,                    // Shadow/Shadow
    eDefaultShaders,            // Default/DefaultShaders
    eWorldItemsShader,          // WorldItems/WorldItemsShader
    eZPassShaders,              // ZPass/ZPassShaders
    eBlurContrastDeformEffect,  // Deferred/BlurContrastDeformEffect
    eWater,                     // water/Water
    eNVBloom,                   // NVBloom/NVBloom
    eDeferredShader,            // Deferred/DeferredShader
    eCopyShader,                // RenderTarget/CopyShader
    ePointLightNegativeAmbient, // Lights/PointLightNegativeAmbientShader
    eLightShader,               // Deferred/LightShader
    ePointLightSpecular,        // Lights/PointLightSpecularShader
    eSpotLight,                 // Lights/SpotLightShader
    eDirLight,                  // Lights/DirLightShader
    ePointLightDiffuse,         // Lights/PointLightDiffuseShader
    ePointLightAmbient,         // Lights/PointLightAmbientShader
    eShadowParaboloid,          // Shadow/ShadowParaboloid
    eBlur,                      // Blur/Blur
    eDithering,                 // Dithering/DitheringShader
    eBloomSeparable15Tap,       // Bloom/BloomSeparable15TapShaders
    eFinalRender,               // Bloom/FinalRenderShaders
    eSelection,                 // selection (no effect file of its own)
    eDownscaleRenderer,         // DownscaleRenderer/DownscaleRenderer
    eSeparableGaussian,         // SeparableGaussian/SeparableGaussian
    eLeavesWithNormals,         // Grass/LeavesWithNormals
    eLeaves,                    // Grass/Leaves
    eExplodeRadius,             // ExplodeRadius/ExplodeRadiusShader
    eDiffuse,                   // Rookfield/Diffuse
    eDoubleDiffuseExp,          // Rookfield/DoubleDiffuseExp
    eRainMultiDiffuse,          // Rain/RainMultiDiffuse
    eOstrelLight,               // OstrelLight/OstrelLight
    ePositionColor,             // Default/PositionColorShader
    eDecalsDiffuse,             // Decals/DecalsDiffuseShader
    eMultiDiffuse,              // Rookfield/MultiDiffuse
    eScroll,                    // Default/ScrollShader
    eVolumeFog,                 // VolumeFog/VolumeFogShader
    eRainSkinDiffuse,           // Rain/RainSkinDiffuseShader
    eBlack,                     // Black/Black
    e2DViewport,                // 2DViewport/2DViewportShader
    e2DInterface3D,             // 2D_Interface3D/2D_Interface3D
    eMap2D,                     // Map2D/Map2DShader
    e2DMapInGame,               // 2DMapInGame/2DMapInGame
    eRain,                      // Rain/RainShader
    eDecal,                     // Deferred/DecalShader
    ePositionColorTexZFade,     // Deferred/PositionColorTexZFadeShader
    e_Count
};

// A shader of an effect file: a constant object (made before any code runs), registered at start-up.
// The slot owns its handle variable and layout mask; Bind loads it when still empty (the load is tried
// again at every call while the file is missing).
class CVertexShaderSlot
{
public:
    constexpr CVertexShaderSlot(EShaderFile eFile, const char* szName) : m_eFile(eFile), m_szName(szName) {}
    CVertexShaderSlot(const CVertexShaderSlot&) = delete;
    CVertexShaderSlot& operator=(const CVertexShaderSlot&) = delete;
    // Pushes the slot at the head of the vertex list (once per process).
    void Register() { RegisterVertexShader(&m_Registration, m_szName, &m_pHandle, &m_nLayoutMask); }
    // Load when empty, bind, select the vertex format: the vertex side's result (negative on failure).
    int32_t Bind();
    const EShaderFile m_eFile;
    const char* const m_szName; // file name without folder and suffix
    VertexShaderRecord* m_pHandle = nullptr;
    uint64_t m_nLayoutMask = 0xFFFFFFFFu;
    VertexShaderRegistration m_Registration{};
};

class CPixelShaderSlot
{
public:
    constexpr CPixelShaderSlot(EShaderFile eFile, const char* szName) : m_eFile(eFile), m_szName(szName) {}
    CPixelShaderSlot(const CPixelShaderSlot&) = delete;
    CPixelShaderSlot& operator=(const CPixelShaderSlot&) = delete;
    // Pushes the slot at the head of the pixel list (once per process).
    void Register() { RegisterPixelShader(&m_Registration, m_szName, &m_pHandle); }
    // Load when empty, then bind: the pixel side's result (negative on failure).
    int32_t Bind();
    const EShaderFile m_eFile;
    const char* const m_szName;
    PixelShaderRecord* m_pHandle = nullptr;
    PixelShaderRegistration m_Registration{};
};

// The slots of one effect source file, each kind in the order of definition.
struct SShaderSlotList
{
    std::span<CVertexShaderSlot* const> m_aVertex;
    std::span<CPixelShaderSlot* const> m_aPixel;
};

// Binds a pair as every effect does: the vertex side, then the pixel side. True when both sides succeeded
// (the effect then sets its textures, constants and presets); false: the effect returns 0 so its chain falls
// back.
bool BindShaderPair(CVertexShaderSlot& vs, CPixelShaderSlot& ps);

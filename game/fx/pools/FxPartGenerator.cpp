// The particle generator: configuration by world events, sanitising, emission and its sprites' update.
#include "game/fx/pools/FxPartGenerator.h"

#include "engine/foundation/debug/DebugMenu.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Random.h"
#include "engine/render/frame/views/RenderViews.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/world/WorldEvent.h"
#include "game/fx/FxManager.h"
#include "game/fx/pools/FxParticles.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr uint32_t kGeneratorGuideLineFlag = 1;
constexpr float kGeneratorSpeedUnit = 80.0f; // pool units: distance a second / 80
constexpr uint32_t kGeneratorBankTextures = 0x10000; // packed ids of the effect bank's textures: 0x1nnnn

// Per-sprite copy of the settings, partly jittered by Emit. The sprite's update reads this and not
// the generator, so later changes of the settings leave sprites in flight alone, and they can
// outlive the generator.
struct SGeneratorSprite
{
    uint8_t aColour[3];
    float fAlphaScale; // 0-1
    float fStartSize, fEndSize;
    float vDirection[3];
    float fSpeed;      // pool units
    float fFadeInEnd;  // fractions of the life
    float fFadeOutStart;
};

// A value read from a level script: not finite or negative reads as 0.
float GeneratorScriptValue(uint64_t nArg)
{
    // Takes the low 32 bits as a signed whole number, so 0xFFFFFFFF is -1 and reads as 0.
    const float f = float(int32_t(uint32_t(nArg)));
    return std::isfinite(f) && f > 0.0f ? f : 0.0f;
}

// J(x): uniform in [-0.15 x, 0.15 x].
float GeneratorJitter(float x)
{
    return (RandomFloat() * 2.0f - 1.0f) * 0.15f * x;
}

// A zero vector is left as it is, which avoids a division by zero.
void GeneratorNormalise(float* v)
{
    const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l > 0.0f)
        v[0] /= l, v[1] /= l, v[2] /= l;
}

bool s_bGeneratorBadTextureLogged = false; // main thread
} // namespace

CFX_PartGenerator::~CFX_PartGenerator()
{
    if (!m_bDebugEntries)
        return;
    // The menu points at this generator's fields: they leave with it.
    CDebugMenu& menu = GetDebugMenu();
    // These nine floats and the three integers below are the ones AddDebugEntries registers; the
    // lists must stay in step, or the menu keeps a pointer into a deleted object.
    for (const float* p : {&m_fFrequency, &m_fLife, &m_fSpeed, &m_fStartSize, &m_fEndSize, &m_fWidening, &m_fAlpha,
                           &m_fFadeIn, &m_fFadeOut})
        menu.RemoveValue(p);
    for (const int32_t* p : {&m_nRed, &m_nGreen, &m_nBlue})
        menu.RemoveToggle(p);
}

// Returns the generator to idle and takes its place and direction from the level. m_bDebugEntries
// is left alone, because the menu entries outlast a reset.
void CFX_PartGenerator::Reset()
{
    CInstance_Game::Reset();
    LinkToCell();
    // Stepped each frame with the world's active instances (its per-frame update emits).
    if (g_pKelvarWorld && m_nId >= 0 && g_pKelvarWorld->GetInstance(m_nId & INSTANCE_SLOT_MASK) == this)
        g_pKelvarWorld->AddActiveInstance(this);
    float aLine[2][3];
    if (GetGuideLine(kGeneratorGuideLineFlag, aLine, 0))
    {
        for (int i = 0; i < 3; ++i)
            m_vPos[i] = aLine[0][i], m_vDirection[i] = aLine[1][i] - aLine[0][i];
        GeneratorNormalise(m_vDirection);
    }
    else
    {
        // No guide line: the instance's own position, straight up.
        m_vPos[0] = m_vPosition.x, m_vPos[1] = m_vPosition.y, m_vPos[2] = m_vPosition.z;
        m_vDirection[0] = 0.0f, m_vDirection[1] = 1.0f, m_vDirection[2] = 0.0f;
    }
    // Without a texture Update returns at once, so the zeroes below are not used before event 1550
    // replaces them.
    m_nTexture = -1;
    m_fTimer = m_fFrequency = 0.0f;
    m_bAlphaMode = 0;
    m_fLife = m_fSpeed = m_fStartSize = m_fEndSize = m_fWidening = 0.0f;
    m_fAlpha = m_fFadeIn = m_fFadeOut = 0.0f;
    m_nRed = m_nGreen = m_nBlue = 0;
    m_fRadius = 0.0f;
}

bool CFX_PartGenerator::HandleMessage(const SWorldEvent* pEvent)
{
    if (!pEvent)
        return false;
    const SWorldEvent& e = *pEvent;
    // Arguments missing from the event read as 0. The settings start at argument 1.
    auto arg = [&e](uint32_t n) { return n < e.m_nArgCount ? e.m_aArgs[n] : uint64_t(0); };
    switch (e.m_nId)
    {
    case kEventConfigure:
        Configure(e);
        return false;
    case kEventFades:
        m_fAlpha = GeneratorScriptValue(arg(1)), m_fFadeIn = GeneratorScriptValue(arg(2)), m_fFadeOut = GeneratorScriptValue(arg(3));
        return false;
    case kEventColour:
        // Only the lower end is held here; the upper one depends on the blend mode, so Update
        // applies it.
        m_nRed = std::max(0, int32_t(uint32_t(arg(1))));
        m_nGreen = std::max(0, int32_t(uint32_t(arg(2))));
        m_nBlue = std::max(0, int32_t(uint32_t(arg(3))));
        return false;
    case kEventDebugMenu:
        AddDebugEntries();
        return false;
    default:
        return CInstance_Game::HandleMessage(pEvent);
    }
}

// Overwrites alpha, fades and colour with defaults along with the settings it reads, so events
// 1551 and 1552 have a lasting effect only when sent after 1550.
void CFX_PartGenerator::Configure(const SWorldEvent& e)
{
    auto arg = [&e](uint32_t n) { return n < e.m_nArgCount ? e.m_aArgs[n] : uint64_t(0); };
    m_nTexture = int32_t(uint32_t(arg(1)));
    // The upper 16 bits must be those of the effect bank: 0x10005 passes, 0x20005 does not. A
    // missing argument reads as 0 and is refused too, while -1 means idle and is not logged.
    if (m_nTexture != -1 && (uint32_t(m_nTexture) & 0xFFFF0000u) != kGeneratorBankTextures)
    {
        if (!s_bGeneratorBadTextureLogged)
            LogPrintf("CFX_PartGenerator: texture 0x%X is not in the effect bank: the generator stays idle\n",
                      uint32_t(m_nTexture));
        s_bGeneratorBadTextureLogged = true;
        m_nTexture = -1;
    }
    m_bAlphaMode = arg(2) != 0 ? 1 : 0;
    m_fFrequency = GeneratorScriptValue(arg(3));
    m_fLife = GeneratorScriptValue(arg(4));
    m_fSpeed = GeneratorScriptValue(arg(5));
    m_fStartSize = GeneratorScriptValue(arg(6));
    m_fEndSize = GeneratorScriptValue(arg(7));
    m_fWidening = GeneratorScriptValue(arg(8));
    m_fAlpha = 100.0f, m_fFadeIn = 15.0f, m_fFadeOut = 50.0f;
    m_nRed = m_nGreen = m_nBlue = m_bAlphaMode ? 255 : 128;
}

void CFX_PartGenerator::AddDebugEntries()
{
    if (m_bDebugEntries)
        return; // once per generator
    CDebugMenu& menu = GetDebugMenu();
    // The menu is given the fields' addresses and edits them in place, which is why Update checks
    // their ranges each time.
    menu.AddValue(&m_fFrequency, "FXPART : Frequence :", 1.0f);
    menu.AddValue(&m_fLife, "FXPART : Life time :", 10.0f);
    menu.AddValue(&m_fSpeed, "FXPART : Speed :", 10.0f);
    menu.AddValue(&m_fStartSize, "FXPART : Start size :", 25.0f);
    menu.AddValue(&m_fEndSize, "FXPART : End size :", 25.0f);
    menu.AddValue(&m_fWidening, "FXPART : Elargissement :", 2.0f);
    menu.AddValue(&m_fAlpha, "FXPART : Composante alpha :", 5.0f);
    menu.AddValue(&m_fFadeIn, "FXPART : Fade in :", 5.0f);
    menu.AddValue(&m_fFadeOut, "FXPART : Fade out :", 5.0f);
    menu.AddToggle(&m_nRed, "FXPART : Composante rouge :", 5, false);
    menu.AddToggle(&m_nGreen, "FXPART : Composante verte :", 5, false);
    menu.AddToggle(&m_nBlue, "FXPART : Composante bleue :", 5, false);
    m_bDebugEntries = true;
}

void CFX_PartGenerator::Update()
{
    // Outside every view nothing moves on, not even the timer. The radius is the one from the last
    // pass that got beyond this line, or 0 after a reset.
    if (m_nTexture == -1 || !GetSphereViewMask(m_vPos, m_fRadius))
        return;
    // Values tuned live in the debug menu are brought back into range.
    for (float* p : {&m_fFrequency, &m_fLife, &m_fSpeed, &m_fStartSize, &m_fEndSize, &m_fWidening, &m_fAlpha,
                     &m_fFadeIn, &m_fFadeOut})
        if (!std::isfinite(*p) || *p < 0.0f)
            *p = 0.0f;
    // Keeps the period below, 1 / frequency, from dividing by zero: a rate of 0 becomes one sprite
    // a second.
    if (m_fFrequency <= 0.0f)
        m_fFrequency = 1.0f;
    if (m_fWidening > 100.0f)
        m_fWidening = 1.0f;
    m_fRadius = m_fLife > 0.0f ? (m_fSpeed * 0.01f) / (m_fLife * 0.5f * 0.01f) : 0.0f;
    m_fAlpha = std::min(m_fAlpha, 100.0f);
    m_fFadeIn = std::min(m_fFadeIn, 100.0f);
    m_fFadeOut = std::min(m_fFadeOut, 100.0f);
    const int32_t nLimit = m_bAlphaMode ? 255 : 128;
    for (int32_t* p : {&m_nRed, &m_nGreen, &m_nBlue})
        *p = std::clamp(*p, 0, nLimit);

    m_fTimer += CFxManager::Get().GetUnpausedFrameTime();
    // At 10 sprites a second the period is 0.1 s; with frames of 0.03 s the fourth reaches 0.12 s
    // and emits. The timer then restarts from 0, not 0.02, so lost time is not caught up.
    if (m_fTimer <= 1.0f / m_fFrequency)
        return;
    m_fTimer = 0.0f;
    Emit();
}

void CFX_PartGenerator::Emit()
{
    CFxParticles* pPool = CFxParticles::GetCurrent();
    SFxSprite* p = pPool ? pPool->AllocSprite() : nullptr;
    // The timer was zeroed already, so the next attempt comes a full period later.
    if (!p)
        return; // a full sprite list skips this tick
    p->m_vPos[0] = m_vPos[0], p->m_vPos[1] = m_vPos[1], p->m_vPos[2] = m_vPos[2];
    p->m_nAngle = RandomInt(512);
    p->m_nTexture = m_nTexture;
    p->m_nUVMode = 0;
    p->m_pfnUpdate = &PartGeneratorParticleUpdate;
    p->m_pfnDeath = nullptr;
    if (m_bAlphaMode)
    {
        // Alpha carries the opacity and the colour stays whole: a setting of 50 becomes 127.
        p->m_nTransparency = 4;
        p->m_Color[0] = uint8_t(m_nRed), p->m_Color[1] = uint8_t(m_nGreen), p->m_Color[2] = uint8_t(m_nBlue);
        p->m_Color[3] = uint8_t(m_fAlpha * 255.0f * 0.01f);
    }
    else
    {
        // Here the opacity is multiplied into the colour and alpha stays 255: red 128 at a setting
        // of 50 becomes 64.
        p->m_nTransparency = 5;
        p->m_Color[0] = uint8_t(m_nRed * m_fAlpha * 0.01f);
        p->m_Color[1] = uint8_t(m_nGreen * m_fAlpha * 0.01f);
        p->m_Color[2] = uint8_t(m_nBlue * m_fAlpha * 0.01f);
        p->m_Color[3] = 255;
    }
    SGeneratorSprite* s = FxPayload<SGeneratorSprite>(p);
    const float fLife = m_fLife * 0.01f;
    // A life of 200 is 2 s, jittered to between 1.7 and 2.3 s.
    p->m_fLife = fLife + GeneratorJitter(fLife);
    s->fStartSize = m_fStartSize + GeneratorJitter(m_fStartSize);
    s->fEndSize = m_fEndSize + GeneratorJitter(m_fEndSize);
    const float fSpeed = m_fSpeed * 0.01f;
    s->fSpeed = fSpeed + GeneratorJitter(fSpeed);
    const float fIn = m_fFadeIn * 0.01f, fOut = m_fFadeOut * 0.01f;
    s->fFadeInEnd = fIn + GeneratorJitter(fIn);
    s->fFadeOutStart = fOut + GeneratorJitter(fOut);
    const float w = m_fWidening * 0.01f;
    // A widening of 25 shifts each axis by up to 0.25 either way; the sum is then brought back to
    // unit length, so the spread does not alter the speed.
    for (int i = 0; i < 3; ++i)
        s->vDirection[i] = m_vDirection[i] + (RandomFloat() * 2.0f - 1.0f) * w;
    GeneratorNormalise(s->vDirection);
    s->fAlphaScale = m_fAlpha * 0.01f;
    s->aColour[0] = uint8_t(m_nRed), s->aColour[1] = uint8_t(m_nGreen), s->aColour[2] = uint8_t(m_nBlue);
    p->m_fSize = s->fStartSize;
}

void PartGeneratorParticleUpdate(SFxSprite* p)
{
    const SGeneratorSprite* s = FxPayload<SGeneratorSprite>(p);
    const float r = p->m_fAgeRatio;
    p->m_fSize = s->fStartSize + (s->fEndSize - s->fStartSize) * r;
    float f = 1.0f;
    // With the default fades and no jitter, the factor climbs to 1 at 0.15 of the life, holds
    // until 0.5, then falls to 0 at the end, passing 0.5 at 0.75. Where the two fades overlap, the
    // fade-in wins.
    if (r < s->fFadeInEnd)
        f = s->fFadeInEnd > 0.0f ? r / s->fFadeInEnd : 1.0f;
    else if (r >= s->fFadeOutStart)
        f = s->fFadeOutStart < 1.0f ? 1.0f - (r - s->fFadeOutStart) / (1.0f - s->fFadeOutStart) : 0.0f;
    f = std::clamp(f, 0.0f, 1.0f);
    if (p->m_nTransparency == 4)
        p->m_Color[3] = uint8_t(s->fAlphaScale * 255.0f * f);
    else
        for (int i = 0; i < 3; ++i)
            p->m_Color[i] = uint8_t(std::clamp(s->aColour[i] * s->fAlphaScale * f, 0.0f, 255.0f));
    const float dt = CFxManager::Get().GetUnpausedFrameTime();
    // A speed setting of 100 is stored as 1 before jitter, which moves the sprite 80 units a
    // second.
    for (int i = 0; i < 3; ++i)
        p->m_vPos[i] += s->vDirection[i] * s->fSpeed * kGeneratorSpeedUnit * dt;
}

// The generated effect sounds: the interface's short tones and a fire's crackle from a fixed random
// sequence, so every run writes the same bytes.
#include "tools/resource_samples/EffectSounds.h"

#include "game/fx/blasts/FxBunkerDust.h"
#include "game/fx/fire/FxBarrelFire.h"
#include "game/fx/screen/LogoSequence.h"
#include "game/fx/weather/FxLightning.h"
#include "game/fx/weather/FxMeteo.h"
#include "ui/camp/character/ButtonSkill2.h"
#include "ui/camp/tabs/MenuCategory.h"
#include "ui/framework/buttons/GameButtons.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t kRate = 8000; // samples a second

void PutLE32(std::vector<uint8_t>& out, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}

// A sound element's payload of 16-bit mono samples: the record after its first 8 bytes, which the element
// header stands in for.
std::vector<uint8_t> SoundRecord(const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> out;
    PutLE32(out, int32_t(samples.size() * 2));
    PutLE32(out, kRate);
    PutLE32(out, 16);
    PutLE32(out, 1);
    for (int16_t s : samples)
    {
        out.push_back(uint8_t(uint16_t(s)));
        out.push_back(uint8_t(uint16_t(s) >> 8));
    }
    return out;
}

// The crackle: filtered noise as the fire's rumble, with short decaying pops at random moments (about
// twelve a second); it fades in and out over 50 ms so it starts and ends without a click.
std::vector<int16_t> FireCrackle()
{
    uint32_t nSeed = 0x2F6E2B1u;
    const auto next = [&nSeed]() {
        nSeed = nSeed * 1664525u + 1013904223u;
        return float(nSeed >> 8) / float(1u << 24); // [0, 1)
    };
    const int32_t n = int32_t(kFireCrackleSeconds * float(kRate));
    std::vector<int16_t> samples(size_t(n), 0);
    float fRumble = 0.0f, fPop = 0.0f, fPopLevel = 0.0f;
    for (int32_t i = 0; i < n; ++i)
    {
        const float fNoise = next() * 2.0f - 1.0f;
        fRumble += 0.05f * (fNoise - fRumble); // low-passed
        if (next() < 12.0f / float(kRate))
            fPopLevel = 0.5f + 0.5f * next();
        fPop = fPopLevel * fNoise;
        fPopLevel *= 0.992f; // a pop dies in about 20 ms
        const float t = float(i) / float(kRate), fEnd = kFireCrackleSeconds - t;
        const float fEdge = std::fmin(1.0f, std::fmin(t, fEnd) / 0.05f);
        const float v = (0.6f * fRumble * 4.0f + 0.5f * fPop) * fEdge;
        samples[size_t(i)] = int16_t(std::lround(std::fmax(-1.0f, std::fmin(1.0f, v)) * 12000.0f));
    }
    return samples;
}
// Thunder: low-passed noise that cracks at once (a near strike) or swells over its first third (a distant roll),
// then rumbles down to silence over fSeconds, with a few slower surges; each from its own seed.
std::vector<int16_t> Thunder(uint32_t nSeed, float fSeconds, bool bNear)
{
    const auto next = [&nSeed]() {
        nSeed = nSeed * 1664525u + 1013904223u;
        return float(nSeed >> 8) / float(1u << 24); // [0, 1)
    };
    const int32_t n = int32_t(fSeconds * float(kRate));
    std::vector<int16_t> samples(size_t(n), 0);
    float fLow = 0.0f, fLower = 0.0f, fSurge = 1.0f, fSurgeTarget = 1.0f;
    for (int32_t i = 0; i < n; ++i)
    {
        const float fNoise = next() * 2.0f - 1.0f;
        fLow += (bNear ? 0.2f : 0.06f) * (fNoise - fLow);
        fLower += 0.03f * (fLow - fLower);
        if (i % (kRate / 4) == 0)
            fSurgeTarget = 0.5f + next();
        fSurge += 0.0005f * (fSurgeTarget - fSurge);
        const float t = float(i) / float(kRate);
        const float fRise = bNear ? std::fmin(1.0f, t / 0.01f) : std::fmin(1.0f, t / (0.3f * fSeconds));
        const float fFall = std::exp(-3.0f * t / fSeconds) * (1.0f - t / fSeconds);
        const float v = (bNear ? 2.0f * fLow : 0.0f) + 6.0f * fLower;
        samples[size_t(i)] = int16_t(std::lround(std::fmax(-1.0f, std::fmin(1.0f, v * fRise * fFall * fSurge)) * 14000.0f));
    }
    return samples;
}
// The rain's loop: hiss (noise, lightly low-passed) over a soft patter of drops; its two ends meet (the last
// samples fade into the first), so it loops without a click.
std::vector<int16_t> RainLoop()
{
    uint32_t nSeed = 0x51A7E3u;
    const auto next = [&nSeed]() {
        nSeed = nSeed * 1664525u + 1013904223u;
        return float(nSeed >> 8) / float(1u << 24); // [0, 1)
    };
    constexpr float kSeconds = 2.0f, kJoin = 0.25f;
    const int32_t n = int32_t(kSeconds * float(kRate)), nJoin = int32_t(kJoin * float(kRate));
    std::vector<float> v(size_t(n + nJoin), 0.0f);
    float fHiss = 0.0f, fDrop = 0.0f;
    for (float& f : v)
    {
        const float fNoise = next() * 2.0f - 1.0f;
        fHiss += 0.5f * (fNoise - fHiss);
        if (next() < 40.0f / float(kRate))
            fDrop = 0.3f + 0.4f * next();
        f = 0.35f * fHiss + fDrop * fNoise;
        fDrop *= 0.97f;
    }
    std::vector<int16_t> samples(size_t(n), 0);
    for (int32_t i = 0; i < n; ++i)
    {
        float f = v[size_t(i)];
        if (i < nJoin) // the tail past the loop's end fades into its start
        {
            const float w = float(i) / float(nJoin);
            f = f * w + v[size_t(n + i)] * (1.0f - w);
        }
        samples[size_t(i)] = int16_t(std::lround(std::fmax(-1.0f, std::fmin(1.0f, f)) * 9000.0f));
    }
    return samples;
}

// A short tone gliding from fStart to fEnd Hz over fSeconds: a 5 ms rise, then an exponential fall to
// silence at its end.
std::vector<int16_t> InterfaceTone(float fStart, float fEnd, float fSeconds, float fLevel)
{
    constexpr float kTwoPi = 6.28318531f;
    const int32_t n = int32_t(fSeconds * float(kRate));
    std::vector<int16_t> samples(size_t(n), 0);
    float fPhase = 0.0f;
    for (int32_t i = 0; i < n; ++i)
    {
        const float t = float(i) / float(n);
        fPhase += kTwoPi * (fStart + (fEnd - fStart) * t) / float(kRate);
        const float fRise = std::fmin(1.0f, float(i) / (0.005f * float(kRate)));
        const float fFall = std::exp(-4.0f * t) * (1.0f - t);
        samples[size_t(i)] = int16_t(std::lround(std::sin(fPhase) * fRise * fFall * fLevel * 32767.0f));
    }
    return samples;
}

// The interface's sounds: the gauges' warning (347, a steady beep) and critical alarm (348, a falling
// tone), the feed's four kinds (349 a player's move, 350 an item or a notice, 351 a quest, 352 a refusal),
// the quick item's change (509) and the quest screens' (693 a row's click, 694 a back, 695 to 697 the
// briefing's and results' buttons).
struct SToneSound
{
    uint32_t nIndex;
    float fStart, fEnd, fSeconds, fLevel;
};
constexpr SToneSound kInterfaceSounds[] = {
    {347, 440.0f, 440.0f, 0.20f, 0.35f}, {348, 392.0f, 262.0f, 0.35f, 0.45f},
    {349, 660.0f, 880.0f, 0.18f, 0.35f}, {350, 880.0f, 660.0f, 0.18f, 0.35f}, {351, 523.0f, 784.0f, 0.25f, 0.35f},
    {352, 330.0f, 300.0f, 0.20f, 0.40f}, {509, 1200.0f, 1000.0f, 0.05f, 0.30f}, {693, 700.0f, 900.0f, 0.08f, 0.30f},
    {694, 600.0f, 400.0f, 0.10f, 0.30f}, {695, 800.0f, 1000.0f, 0.08f, 0.30f}, {696, 500.0f, 750.0f, 0.12f, 0.30f},
    {697, 450.0f, 350.0f, 0.10f, 0.30f},
};
constexpr uint32_t kHighlightToneIndex = uint32_t(CGameButton::kHighlightSound);

// The camp and character screens' own: a skill row's buy click (259), the category bar's close (264) and
// its two tab turns (511, 512).
constexpr SToneSound kCharacterScreenSounds[] = {
    {uint32_t(CButtonSkill2::kClickSound), 900.0f, 1200.0f, 0.08f, 0.30f},
    {uint32_t(CMenuCategory::kCloseSound), 650.0f, 450.0f, 0.10f, 0.30f},
    {uint32_t(CMenuCategory::kTabSounds[0]), 750.0f, 850.0f, 0.06f, 0.25f},
    {uint32_t(CMenuCategory::kTabSounds[1]), 850.0f, 750.0f, 0.06f, 0.25f},
};

// The player's body when he is hurt: the blows' impacts (138-143, short dull knocks), his pain voices
// (46-50, and 325-329 for the second voice set: short falling groans), his cries as he falls into the last
// stand (55-58, one a side: longer falling groans) and his heartbeat at low life (612-613, low thumps).
constexpr SToneSound kPlayerHurtSounds[] = {
    {46, 320.0f, 200.0f, 0.30f, 0.45f},  {47, 300.0f, 190.0f, 0.28f, 0.45f},  {48, 340.0f, 210.0f, 0.32f, 0.45f},
    {49, 280.0f, 180.0f, 0.30f, 0.45f},  {50, 360.0f, 220.0f, 0.26f, 0.45f},  {55, 300.0f, 120.0f, 0.60f, 0.50f},
    {56, 280.0f, 110.0f, 0.65f, 0.50f},  {57, 320.0f, 130.0f, 0.55f, 0.50f},  {58, 260.0f, 100.0f, 0.70f, 0.50f},
    {138, 110.0f, 60.0f, 0.12f, 0.70f},  {139, 120.0f, 65.0f, 0.12f, 0.70f},  {140, 100.0f, 55.0f, 0.14f, 0.70f},
    {141, 130.0f, 70.0f, 0.10f, 0.70f},  {142, 115.0f, 60.0f, 0.13f, 0.70f},  {143, 105.0f, 58.0f, 0.12f, 0.70f},
    {325, 420.0f, 260.0f, 0.30f, 0.45f}, {326, 400.0f, 250.0f, 0.28f, 0.45f}, {327, 440.0f, 270.0f, 0.32f, 0.45f},
    {328, 380.0f, 240.0f, 0.30f, 0.45f}, {329, 460.0f, 280.0f, 0.26f, 0.45f}, {612, 60.0f, 45.0f, 0.15f, 0.80f},
    {613, 55.0f, 40.0f, 0.18f, 0.80f},
};
} // namespace

std::vector<SEffectSound> MakeEffectSounds()
{
    std::vector<SEffectSound> sounds;
    // The weather's: the distant thunder of a gathering storm (0-6, rolls of 1 to 2.2 s), the rain's loop (7)
    // and the lightning's near thunder (8-11, cracks of 1.5 to 2.25 s).
    for (int32_t i = 0; i < CFX_Meteo::kDistantThunderSounds; ++i)
        sounds.push_back({uint32_t(i), SoundRecord(Thunder(0x7A11u + 97u * uint32_t(i), 1.0f + 0.2f * float(i), false))});
    sounds.push_back({uint32_t(CFX_Meteo::kRainLoopSound), SoundRecord(RainLoop())});
    for (int32_t i = 0; i < CFX_Meteo_Lightning::kThunderSounds; ++i)
        sounds.push_back({uint32_t(CFX_Meteo_Lightning::kFirstThunderSound + i),
                          SoundRecord(Thunder(0xB017u + 131u * uint32_t(i), 1.5f + 0.25f * float(i), true))});
    for (const SToneSound& t : kInterfaceSounds)
        sounds.push_back({t.nIndex, SoundRecord(InterfaceTone(t.fStart, t.fEnd, t.fSeconds, t.fLevel))});
    for (const SToneSound& t : kCharacterScreenSounds)
        sounds.push_back({t.nIndex, SoundRecord(InterfaceTone(t.fStart, t.fEnd, t.fSeconds, t.fLevel))});
    sounds.push_back({uint32_t(CFX_BarrelFire::kSound) & 0xFFFFu, SoundRecord(FireCrackle())});
    // The bunker's: its quake's roll (705, a near crack that rumbles down over 3 s) and its continuous rumble
    // (952, a long distant roll of 8 s that plays while the rumble holds).
    sounds.push_back({uint32_t(kBunkerQuakeSound), SoundRecord(Thunder(0xB0DEu, 3.0f, true))});
    sounds.push_back({uint32_t(kBunkerRumbleSound), SoundRecord(Thunder(0xB0DFu, 8.0f, false))});
    // The buttons' highlight (a short high tick), after the crackle by index.
    sounds.push_back({kHighlightToneIndex, SoundRecord(InterfaceTone(1100.0f, 1300.0f, 0.04f, 0.20f))});
    for (const SToneSound& t : kPlayerHurtSounds)
        sounds.push_back({t.nIndex, SoundRecord(InterfaceTone(t.fStart, t.fEnd, t.fSeconds, t.fLevel))});
    std::sort(sounds.begin(), sounds.end(), [](const SEffectSound& a, const SEffectSound& b) { return a.nIndex < b.nIndex; });
    return sounds;
}

std::vector<SEffectSound> MakeLogoSounds()
{
    // The logo sequence's (the logo bank's): each logo's reveal, a rising chime, and its hold, a soft
    // falling one.
    const int32_t aIds[4] = {CLogoSequence::kFirstLogoSounds[0], CLogoSequence::kFirstLogoSounds[1],
                             CLogoSequence::kSecondLogoSounds[0], CLogoSequence::kSecondLogoSounds[1]};
    const float aChimes[4][2] = {{440.0f, 880.0f}, {660.0f, 440.0f}, {523.0f, 1046.0f}, {784.0f, 523.0f}};
    std::vector<SEffectSound> sounds;
    for (size_t i = 0; i < 4; ++i)
        sounds.push_back({uint32_t(aIds[i]) & 0xFFFFu, SoundRecord(InterfaceTone(aChimes[i][0], aChimes[i][1], 0.6f, 0.35f))});
    std::sort(sounds.begin(), sounds.end(), [](const SEffectSound& a, const SEffectSound& b) { return a.nIndex < b.nIndex; });
    return sounds;
}

#pragma once
// The rain: while the weather rains, streaks fall around the camera and small splashes open on the ground
// near it. A block of 3000 drops in a cube of 1500 units is simulated once and drawn nine times, in a 3 x 3
// grid of cells around the camera target, through the rain effect's translation parameter; 1500 splashes
// live on a 200 x 200 grid of ground points that covers the level, each respawning near the camera.
//
// Threads: Init, Release and Prepare run on the main thread (Init may run on the loading thread while the
// main thread does not prepare; the registered pointers are atomic). Prepare reserves the frame's draw
// commands and vertex space, copies what the jobs read (counts, cell origin, camera right vector, effect
// delta time, night factor, stream addresses), then adds two jobs, "Fx Rain Splash" and "Fx Rain", to the job
// workers. The jobs own the drops, the wind walkers and the splashes, and write only into this frame's
// locked vertex ranges. The frame waits for every job before its render hand-off (CJobManager::WaitAll).
#include <cstdint>

#include "engine/render/frame/draw/DynamicGeometry.h"

struct DrawCommand;

// A value that holds for a while, then glides to a new random target (linearly, or along the shorter arc
// for an angle).
struct SRandomWalker
{
    float m_fValue;         // current
    float m_fMin;
    float m_fMax;
    float m_fHoldTime;      // seconds
    float m_fGlideMin;      // seconds
    float m_fGlideMax;      // seconds
    uint8_t m_bAngular;
    int32_t m_nState;       // 0 holding, 1 gliding
    float m_fTimer;         // seconds
    float m_fGlideDuration; // seconds
    float m_fGlideStart;
    float m_fGlideTarget;

    // A random value in range, holding, with a random head start on its hold.
    static void Init(SRandomWalker* p, float fMin, float fMax, float fHold, float fGlideMin, float fGlideMax,
                     bool bAngular);
    static void Update(SRandomWalker* p, float dt);
};

// A drop, relative to the rain's cell origin.
struct SRainDrop
{
    float m_vStart[3];
    float m_vPos[3];

    // Falls with the wind and 800 units/s; below -750 it comes back 1500 higher at its start's x and z.
    static void Fall(SRainDrop* p, const float* pWind3, float dt);
};

struct SRainSplash
{
    float m_vPos[3];
    float m_fSize;  // base edge, world units
    float m_fAge;   // seconds, 0-0.5
    float m_fAngle; // radians
};

// One quad of six vertices as the streams hold it.
struct SRainQuad
{
    float m_aPositions[6][3];
    uint32_t m_aColours[6];
    float m_aTexCoords[6][2];
};

class CFxRainSplashes
{
public:
    static constexpr int32_t kGridSide = 200;
    static constexpr int32_t kSplashes = 1500;
    static constexpr uint32_t kTexture = 0x1001A;
    static constexpr float kLife = 0.5f;          // seconds
    static constexpr float kReach = 1100.0f;      // world units around the camera target
    static constexpr float kProbeHeight = 10000.0f;
    static constexpr int32_t kDrawLayer = 7;

    // Registers itself, builds the ground grid, respawns every splash at a random age below 0.5 s.
    CFxRainSplashes();
    ~CFxRainSplashes();
    CFxRainSplashes(const CFxRainSplashes&) = delete;
    CFxRainSplashes& operator=(const CFxRainSplashes&) = delete;
    static CFxRainSplashes* Get();

    // Main thread: the frame's splash count from the rain level (nothing below 1), the camera target copied,
    // one draw command with its streams locked. A refused command leaves the frame's count at 0.
    static void Prepare(CFxRainSplashes* p, float fRainLevel, const float* pTarget3, const float* pForward3);
    // The job "Fx Rain Splash": ages, respawns and draws the frame's splashes.
    static void Step(CFxRainSplashes* p);

    // The level's ground under a 200 x 200 grid between the centres of its first and last sectors.
    void BuildGroundGrid();
    // A grid point within about 1100 units of the last prepared camera target (the nearest border rows
    // and columns when the target lies outside the grid).
    void PickGroundPoint(float* pOut3) const;
    void Respawn(SRainSplash* pSplash) const;
    // The splash's square at its age with the night factor.
    static void BuildQuad(const SRainSplash& splash, float fNight, SRainQuad* pOut);

    const float* GetGridPoint(int32_t nRow, int32_t nColumn) const { return m_pGrid + 3 * (nRow * kGridSide + nColumn); }
    // Main thread, between frames (tests).
    SRainSplash* GetSplashes() { return m_aSplashes; }

    float* m_pGrid = nullptr;     // kGridSide^2 points, row-major
    float m_vOrigin[3] = {};
    float m_vU[3] = {1, 0, 0};
    float m_vV[3] = {0, 0, 1};
    float m_fExtentU = 0.0f;      // world units, > 0
    float m_fExtentV = 0.0f;
    SRainSplash m_aSplashes[kSplashes];
    DrawCommand* m_pCommand = nullptr;
    SDynamicVertexStreams m_Streams;
    float m_vTarget[3] = {};
    int32_t m_nCount = 0;
    // Frame values copied by Prepare for the job.
    float m_fDt = 0.0f;
    float m_fNight = 0.0f;
};

class CFxRain
{
public:
    static constexpr int32_t kDrops = 3000;
    static constexpr float kCell = 1500.0f;       // world units, side of the drop block
    static constexpr float kFallSpeed = 800.0f;   // units/s
    static constexpr float kStreakLength = 30.0f;
    static constexpr float kStreakHalfWidth = 5.0f;
    static constexpr float kSortDistance = 2000.0f;
    static constexpr uint32_t kTexture = 0x1004D;
    static constexpr int32_t kDrawLayer = 7;
    static constexpr int32_t kNeighbours = 8;
    static constexpr int32_t kTranslationSemantic = 151; // game semantic: the block's translation

    // The level's rain, registered (the previous one released first): drops at random in the block, active
    // and splashing, its wind walkers and its splash field.
    static CFxRain* Init();
    // Waits for the job workers, frees the splash field and the rain; both pointers null.
    static void Release();
    static CFxRain* Get();

    // Main thread, once a frame before the players: with rain, the frame's commands, the copied values and
    // the two jobs; without it only the wind moves.
    static void Prepare(CFxRain* p);
    // The job "Fx Rain".
    static void Step(CFxRain* p);
    void UpdateWind(float dt);
    // The first drop-count drops as camera-facing streaks into the locked streams.
    void FillDropVertices();
    static void BuildStreak(const SRainDrop& drop, const float* pDirection3, const float* pRight3, uint32_t nColour,
                            SRainQuad* pOut);
    // The streaks' colour at the night factor.
    static uint32_t StreakColour(float fNight);
    // The cell origin of a camera target: x and z snapped to the 1500-unit grid.
    static void SnapCellOrigin(const float* pTarget3, float* pOut3);

    SRainDrop m_aDrops[kDrops];
    float m_vWind[3] = {};        // units/s, y 0
    float m_vCellOrigin[3] = {};
    float m_vCameraRight[3] = {1, 0, 0};
    DrawCommand* m_pCommand = nullptr;
    DrawCommand* m_apNeighbours[kNeighbours] = {};
    SDynamicVertexStreams m_Streams;
    SRandomWalker m_WindSpeed;
    SRandomWalker m_WindDirection;
    int32_t m_nDropCount = 0;
    uint8_t m_bActive = 0;
    uint8_t m_bSplash = 0;
    CFxRainSplashes* m_pSplashes = nullptr;
    // Frame values copied by Prepare for the job.
    float m_fDt = 0.0f;
    float m_fNight = 0.0f;
};

// Six vertices a quad: corners 0, 1, 2 and 0, 2, 3 with the fixed texture coordinates.
void MakeRainQuad(const float (*pCorners)[3], uint32_t nColour, SRainQuad* pOut);

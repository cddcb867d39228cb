#pragma once
// The see-through hole render state: what the "Hole" variants of the scene shaders need to cut a hole
// around each player, so that scenery between the camera and a player does not hide the player. Once a
// frame the effect manager writes up to four player spheres, two matrices and two textures into the next
// slot of a ring of three; the shell advances the read slot once a frame before the render hand-off, and
// the renderer reads that slot while the main thread writes the next one.
//
// Threads: WriteHoleRenderState and AdvanceHoleReadSlot run on the main thread; the read side (the
// CopyHoleShaderConstants family, and the effect environment's camera-hole fields AdvanceHoleReadSlot
// publishes) runs on the rendering thread. A slot is published with a release store of the read index after
// its last write; with three slots and one advance a frame on each side, the slot being read is never the
// slot being written, as long as the renderer draws at most one frame behind (the hand-off's wait).
#include <cstdint>

struct SHoleRenderState
{
    float m_aView[12];       // three rows of four
    float m_aCamera[12];     // three rows of four
    int32_t m_nTexture0;     // GPU handle of texture 0x100F0, 0 when missing
    int32_t m_nTexture1;     // GPU handle of texture 0x100F1, 0 when missing
    float m_fScale;          // radius of sphere 0 / distance from the camera to its centre
    int32_t m_nPlayerCount;  // 1 + the highest player index written, 0 when none
    float m_aSpheres[4][4];  // per player index 0-3: x, y, z, radius
};

// One player of the session's list, as the frame's write sees it.
struct SHolePlayer
{
    bool m_bActive = false;
    int32_t m_nIndex = -1;      // player index; only 0-3 cut a hole
    float m_aPoint[3] = {};     // where the hole is centred
    float m_fRadius = 0.0f;
};

// Everything one write reads: the main camera and the session's players in list order.
struct SHoleFrameInputs
{
    static constexpr int32_t kMaxPlayers = 16;
    float m_aCamera[3] = {};                              // position
    float m_aRight[3] = {1, 0, 0}, m_aUp[3] = {0, 1, 0}, m_aForward[3] = {0, 0, 1};
    float m_aTarget[3] = {};                              // the camera's target, when list position 0 has no hole
    bool m_bHasFirstPlayer = false;                       // the session has a first player
    int32_t m_nPlayers = 0;
    SHolePlayer m_aPlayers[kMaxPlayers];
    int32_t m_anTextures[2] = {0, 0};
};

constexpr uint32_t kHoleTexture0 = 0x100F0;
constexpr uint32_t kHoleTexture1 = 0x100F1;
constexpr int32_t kHoleMaxPlayers = 4;
constexpr int32_t kHoleSlots = 3;
constexpr int32_t kHoleShaderConstants = 40;
constexpr float kHoleRadius = 700.0f;          // around a plain player
constexpr float kHoleActionRadius = 1500.0f;   // around a player in action state 8
constexpr float kHoleEditorRadius = 6000.0f;   // around the level editor's ground pick
constexpr float kHoleDefaultRadius = 0.0001f;  // spheres not written this frame
constexpr int32_t kHoleActionState = 8;

// The state of one frame from its inputs. When list position 0 has no hole (inactive, or an index above 3),
// the camera's target stands in for its point.
void ComputeHoleRenderState(const SHoleFrameInputs& in, SHoleRenderState* pOut);
// The frame's inputs from the main camera (slot 0), the level editor and the session's players.
void GatherHoleFrameInputs(SHoleFrameInputs* pOut);

// Main thread, once a frame from the effect update: the next slot of the ring (the gathered inputs, or the
// given ones).
void WriteHoleRenderState();
void WriteHoleRenderState(const SHoleFrameInputs& in);
// Main thread, once a frame before the render hand-off: the read slot moves on; its values become the
// effect environment's camera holes (count, forty parameters, two textures).
void AdvanceHoleReadSlot();

// Rendering side: the read slot's two matrices then its sixteen sphere values; its player count; its two
// textures bound at *pSlot and *pSlot + 1 (*pSlot advanced by 2). Before the first advance: nothing, 0.
void CopyHoleShaderConstants(float* pOut40);
int32_t GetHolePlayerCount();
void BindHoleTextures(int32_t* pSlot);

// The point a player in action state 8 shows its hole around (installed by the player code); false: the
// plain point above the feet.
class CPersonnage;
using FHoleActionPoint = bool (*)(const CPersonnage* pPlayer, float* pOut3);
void SetHoleActionPointSource(FHoleActionPoint pfnSource);

// Tests: both ring indices back to their start (write 0, read -1).
void ResetHoleRingForTest();
// Tests: an edit of each frame's gathered inputs before the frame's write (null: none), e.g. a frame that
// writes no player sphere.
using FHoleInputsEdit = void (*)(SHoleFrameInputs* pInputs);
void SetHoleInputsEditForTest(FHoleInputsEdit pfnEdit);

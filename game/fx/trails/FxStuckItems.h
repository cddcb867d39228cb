#pragma once
// Stuck items and item models. Items can stay stuck in a creature and move with it (an NPC's loot shown in
// its body, the weapon a finishing move leaves): the process keeps one table of 64 entries, each a line
// along the item or a full matrix, in world space until the owner is first drawn, then in the space of the
// owner's bone so that it follows the bone. An item's model is the engine instance of the first mesh of its
// record in the game database: one instance serves every copy and is re-posed for each draw. Flying items
// (thrown items, the bullet manager's) draw their model along their flight, and SpawnItemModelHold keeps a
// model shown for 0.2 s while the world item that replaces it comes into view. Main thread only.
#include <cstdint>

class CCharacterMessage;
struct SFxParticle;

struct SStuckItem
{
    int16_t m_nItem;          // game database item index, -1 when added with a negative id
    uint8_t m_bPendingAttach; // set while an attached entry still holds world coordinates
    float m_vFirst[3];        // a line along the item: world space, or the owner's bone space once attached
    float m_vSecond[3];
    float m_fTime;            // engine time of the addition, seconds
    CCharacterMessage* m_pOwner; // null: a free-standing entry
    int32_t m_nBone;
    uint8_t m_bMatrix;        // the entry holds a matrix instead of a line
    float m_aMatrix[12];      // 3 x 3 rotation rows, then the translation (row vectors)
};

class StuckItems
{
public:
    static constexpr int32_t kMaxEntries = 64;
    static constexpr float kLifetime = 100.0f; // seconds

    // With an owner: first point p, second point v as given, pending attach. Without: the line p to p + v.
    // Ignored (false) when the table is full or a value is not finite.
    static bool AddAlongLine(const float* p, const float* v, int32_t nItem, CCharacterMessage* pOwner, int32_t nBone);
    static bool AddAtMatrix(const float* pMatrix12, int32_t nItem, CCharacterMessage* pOwner, int32_t nBone);
    // Removes the owner's entries of the item (every entry of the owner for -1). An item of kind 16 with a
    // list of items stands for the first item of its list.
    static void RemoveOwner(const CCharacterMessage* pOwner, int32_t nItem);
    // Once a frame from the effect update: expiry, attachment, drawing.
    static void Update();
    // Effect setup: the table empty.
    static void Clear();

    static int32_t GetCount();
    static const SStuckItem* GetEntry(int32_t n);
    static void DrawEntry(SStuckItem* pEntry);
};

// The owner's render instance and its bone's world matrix (row-vector affine: three axis rows, then the
// translation), when the owner was drawn in the renderer's current frame.
bool GetOwnerBoneWorld(const CCharacterMessage* pOwner, int32_t nBone, float* pOut12);

// Draws the item's model at the pose; false when the item is out of range or has no model.
bool DrawItemModelAtMatrix(int32_t nItem, const float* pMatrix12);
// Draws the item's model along the flight line through p in direction d (the model lies 150 units behind p
// for an item of projectile kind 3, 90 for others); false as above.
bool DrawItemModelAlong(const float* p, const float* d, int32_t nItem);
// The pose DrawItemModelAlong draws at.
void ItemModelPoseAlong(const float* p, const float* d, int32_t nProjectileKind, float* pOut12);
// The model kept drawn at the pose for 0.2 s (nothing when the pool is full).
SFxParticle* SpawnItemModelHold(int32_t nItem, const float* pMatrix12);
void ItemModelHoldUpdate(SFxParticle* pHold);

// Row-vector affine product: a then b.
void FxAffineMultiply(const float* pA12, const float* pB12, float* pOut12);

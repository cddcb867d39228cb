#pragma once
// Animation store files: the skeletal animations of one model family, read once into an AnimSet and
// shared between players through the animation file registry (AnimRegistry.h).
//
// In memory an animation keeps its keys compressed; the samplers decode only the two keys around the
// time asked for. The reader checks every count, size and offset against the bytes it holds: a bad
// record is left empty (no nodes, length 0) and the next one is read by its stated length.
#include <cstdint>

#include "engine/scene/anim/AnimPose.h"

// Track descriptor flags (low 8 bits); bits 8-31 are the byte offset of the track's tables in the key data.
enum EAnimTrackFlags : uint32_t
{
    e_AnimTrackPosition = 0x01,
    e_AnimTrackRotation = 0x02,
    e_AnimTrackScale = 0x04,
    e_AnimTrackPackedRotation = 0x08,
    e_AnimTrackConstPosition = 0x10,
    e_AnimTrackConstScale = 0x20,
};

// Most nodes a pose buffer holds; animations naming more are refused.
inline constexpr int32_t kAnimMaxNodes = 512;

struct SAnimNode
{
    const char* m_pName;  // zero-terminated, owned by the set's arena
    int32_t m_nNameId;    // name dictionary id
};

struct AnimData
{
    int32_t m_nNodeCount;              // 0 = empty (never loaded, or refused)
    SAnimNode* m_pNodes;
    float m_fSampleRate;               // keys per second
    float m_fLastInterval;             // seconds between the last two keys
    float m_fLength;                   // seconds
    int32_t m_nKeyCount;               // keys in every key table
    int32_t m_nTrackCount;             // nodes 0 .. m_nTrackCount - 1 have a track
    const uint32_t* m_pTrackDescriptors;
    int32_t m_nKeyDataSize;            // bytes
    const uint8_t* m_pKeyData;
    int32_t m_nStaticFlags;            // e_AnimTrackPosition/Rotation/Scale/PackedRotation
    int32_t m_nStaticStride;           // bytes of one static record
    int32_t m_nStaticPositionOffset;
    int32_t m_nStaticScaleOffset;
    const uint8_t* m_pStaticRecords;   // one per static node
    int32_t m_nStaticDataSize;         // bytes held at m_pStaticRecords
    const float* m_pRootKeys;          // 4 floats per key (x, y, z, value); may be null
    int32_t m_nRootKeyCount;
    const float* m_pConstants;         // per track: constant position, constant scale; may be null

    // Samplers at t seconds; n is the animation's node index. Missing data gives identity values.
    void SampleRotation(float* pOutQuat, int32_t n, float t) const;
    void SamplePosition(float* pOut3, int32_t n, float t) const;
    void SampleScale(float* pOut3, int32_t n, float t) const;
    // Root-motion point and value at t; false (nothing written) without root keys.
    bool SampleRootKey(float* pOut3, float* pOutValue, float t) const;
};

struct AnimSet
{
    int32_t m_nAnimCount;
    AnimData* m_pAnims;
    const uint8_t** m_ppCustomKeyBlocks;  // m_nAnimCount pointers, null when the file has none
    uint8_t* m_pCustomKeyBuffer;
    const uint32_t* m_pCustomKeyBlockSizes;  // bytes of each block, checked when it was read
};

// What a custom-key handler receives.
struct SAnimCustomKey
{
    int32_t m_nAnim;       // index within the set
    float m_fTime;         // seconds
    int32_t m_nType;
    const uint8_t* m_pData;
    int32_t m_nDataBytes;  // bytes from m_pData to the end of the animation's key block
};

// Reads the file into pSet (left with no animations when the file cannot be read). Records come from the
// level arena while level-resource mode is on, else from the main arena.
void LoadAnimStore(AnimSet* pSet, const char* szPath);
// The same from bytes already in memory; szName only labels the log lines.
void LoadAnimStoreFromMemory(AnimSet* pSet, const uint8_t* pBytes, uint64_t nSize, const char* szName);

// Decodes an 8-byte packed rotation (two little-endian words) to (x, y, z, w).
void DecodePackedRotation(const uint8_t* pPacked, float* pOutQuat);

void QuaternionSlerp(float* pOut, const float* q1, const float* q2, float x);

// Fills the masked nodes of pose for the skeleton from the animation at t. Skeleton nodes without a
// matching animation node (by name id) take the skeleton's rest transform.
void EvaluateAnimation(BoneTransform* pPose, const AnimData& anim, const SAnimSkeleton& skeleton, float t,
                       const uint8_t* pMask);
// out = a blended towards b by x on the masked nodes; out may be a or b.
void BlendPoses(BoneTransform* pOut, const BoneTransform* pA, const BoneTransform* pB, float x,
                const SAnimSkeleton& skeleton, const uint8_t* pMask);

// Receiver of custom keys; FireAnimCustomKeys calls it for each key in [from, to).
class IAnimCustomKeyReceiver
{
public:
    virtual ~IAnimCustomKeyReceiver() = default;
    virtual void OnCustomKey(const SAnimCustomKey& key, int32_t nRow) = 0;
};

void SetAnimCustomKeyReceiver(IAnimCustomKeyReceiver* pReceiver);
IAnimCustomKeyReceiver* GetAnimCustomKeyReceiver();

// Fires the keys of animation nAnim with from <= time < to; returns how many fired.
int32_t FireAnimCustomKeys(const AnimSet* pSet, int32_t nAnim, float fFrom, float fTo, int32_t nRow);

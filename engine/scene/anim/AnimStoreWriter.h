#pragma once
// Writer of animation store files: builds the bytes that LoadAnimStore reads, for tools, sample data
// and tests.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene/anim/AnimPose.h"

struct SAnimStoreTrack
{
    uint32_t m_nFlags = 0;                    // e_AnimTrack* flags (the key offset is computed)
    std::vector<BoneTransform> m_aKeys;       // key-count keys; the flagged parts are written
    float m_aConstPosition[3] = {0, 0, 0};    // used with e_AnimTrackConstPosition
    float m_aConstScale[3] = {1, 1, 1};       // used with e_AnimTrackConstScale
};

struct SAnimStoreCustomKey
{
    float m_fTime = 0.0f;  // seconds, ascending within an animation
    uint16_t m_nType = 0;
    std::vector<uint8_t> m_aData;
};

struct SAnimStoreAnim
{
    std::vector<std::string> m_aNodeNames;     // tracks first, then static nodes
    float m_fSampleRate = 30.0f;
    float m_fLastInterval = 1.0f / 30.0f;
    float m_fLength = 0.0f;
    int32_t m_nKeyCount = 0;
    std::vector<SAnimStoreTrack> m_aTracks;    // one per animated node (nodes 0 .. size - 1)
    uint32_t m_nStaticFlags = 0;               // e_AnimTrackPosition/Rotation/Scale/PackedRotation
    std::vector<BoneTransform> m_aStatics;     // one per static node
    bool m_bConstants = false;                 // writes the constants chunk
    std::vector<float> m_aRootKeys;            // 4 floats per key
    std::vector<SAnimStoreCustomKey> m_aCustomKeys;
};

// 8 bytes of a packed rotation; q is negated first when w < 0 (the decoder's w is never negative).
void EncodePackedRotation(const float* q, uint8_t* pOut8);
// The animation record (without its length prefix).
std::vector<uint8_t> WriteAnimRecord(const SAnimStoreAnim& anim);
// The whole file; the custom-key section is written when any animation has custom keys.
std::vector<uint8_t> WriteAnimStore(const std::vector<SAnimStoreAnim>& anims);
bool WriteAnimStoreFile(const char* szPath, const std::vector<SAnimStoreAnim>& anims);

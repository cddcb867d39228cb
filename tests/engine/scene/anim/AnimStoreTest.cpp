// Animation store files: decoding, sampling, evaluation, custom keys and corrupt input.
#include <gtest/gtest.h>
#include "support/RunFolder.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>

#include "AnimTestData.h"
#include "engine/foundation/memory/MixedAllocator.h"

using namespace AnimTest;

namespace
{
// Checks the animation store format from bytes to poses. Most tests describe animations as
// SAnimStoreAnim values, serialise them with the store writer, load the bytes back and compare
// sampled positions, rotations, scales or custom keys with hand-computed numbers. The packed
// rotation and slerp tests call the maths directly and need no engine, while the others use this
// fixture, because loading needs the arenas and the name dictionary that InitEngine sets up. The
// last two tests damage valid files, by a table of chosen edits and by seeded random ones, and
// then sample or evaluate whatever survived.
class AnimStoreFixture : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(InitEngine()); }
    void TearDown() override { RestoreEngine(); }

    // Callers often pass a temporary vector that is gone once this returns, so the tests rely on
    // the loaded set not pointing into the source bytes.
    AnimSet Load(const std::vector<uint8_t>& bytes)
    {
        AnimSet set;
        LoadAnimStoreFromMemory(&set, bytes.data(), bytes.size(), "test.anim");
        return set;
    }
};

// Lays out the two words low byte first, as the decoder expects them. For a = 0x40000 << 11 =
// 0x20000000 the first four bytes are 00 00 00 20.
void Decode(uint32_t a, uint32_t b, float* q)
{
    uint8_t bytes[8];
    for (int i = 0; i < 4; ++i)
    {
        bytes[i] = uint8_t(a >> (8 * i));
        bytes[4 + i] = uint8_t(b >> (8 * i));
    }
    DecodePackedRotation(bytes, q);
}

// Records each fired key so that a test can inspect it afterwards. Texts are copied up to their
// zero byte, while the byte count is kept apart because it can reach beyond that zero.
struct SCustomKeyLog : IAnimCustomKeyReceiver
{
    std::vector<std::pair<float, int32_t>> m_aKeys;  // time, row
    std::vector<std::string> m_aData;
    std::vector<int32_t> m_aDataBytes;
    void OnCustomKey(const SAnimCustomKey& key, int32_t nRow) override
    {
        m_aKeys.push_back({key.m_fTime, nRow});
        // Reads the data as a C string, so the keys used with this receiver must carry a
        // terminating zero, as {'a', 0} does.
        m_aData.push_back(reinterpret_cast<const char*>(key.m_pData));
        m_aDataBytes.push_back(key.m_nDataBytes);
    }
};
}  // namespace

TEST(AnimPackedRotation, DecodesFieldsAsSigned21BitFractions)
{
    // Each field is a signed 21-bit number divided by 2^19: 0x40000 = 262144 gives 0.5, and
    // 0x1C0000 = 1835008 - 2097152 = -262144 gives -0.5. W is not stored but rebuilt as sqrt(1 -
    // x*x - y*y - z*z), here sqrt(0.75) = 0.8660254. For y, A holds the upper 11 bits and B bits
    // 31-22 the lower 10. The last row would need the root of about 1 - 4, hence the expected 0.
    struct Case
    {
        uint32_t a, b;
        float x, y, z, w;
    } cases[] = {
        {0u, 0u, 0.0f, 0.0f, 0.0f, 1.0f},
        {0x40000u << 11, 0u, 0.5f, 0.0f, 0.0f, 0.8660254f},
        {0x1C0000u << 11, 0u, -0.5f, 0.0f, 0.0f, 0.8660254f},         // bit 20: negative
        {0u, 0x40000u, 0.0f, 0.0f, 0.5f, 0.8660254f},                 // z in B bits 20-0
        {(0x40000u >> 10), (0x40000u & 0x3FFu) << 22, 0.0f, 0.5f, 0.0f, 0.8660254f},  // y split over A and B
        {0u, 1u << 21, 0.0f, 0.0f, 0.0f, 1.0f},                       // B bit 21 carries nothing
        {0xFFFFFu << 11, 0u, 1.9999981f, 0.0f, 0.0f, 0.0f},           // beyond the unit sphere: w 0, not NaN
    };
    for (const Case& c : cases)
    {
        float q[4];
        Decode(c.a, c.b, q);
        EXPECT_NEAR(q[0], c.x, 1e-6f) << std::hex << c.a << " " << c.b;
        EXPECT_NEAR(q[1], c.y, 1e-6f) << std::hex << c.a << " " << c.b;
        EXPECT_NEAR(q[2], c.z, 1e-6f) << std::hex << c.a << " " << c.b;
        EXPECT_NEAR(q[3], c.w, 1e-6f) << std::hex << c.a << " " << c.b;
    }
}

TEST(AnimPackedRotation, WriterRoundTripsWithinQuantisation)
{
    const float s = std::sqrt(0.5f);
    const float quats[][4] = {{0, 0, 0, 1}, {s, 0, 0, s}, {0, -s, 0, s}, {0.5f, 0.5f, -0.5f, -0.5f}};
    for (const auto& q : quats)
    {
        uint8_t bytes[8];
        EncodePackedRotation(q, bytes);
        float out[4];
        DecodePackedRotation(bytes, out);
        // The decoder returns w as a non-negative root, so a quaternion with negative w has to
        // come back negated, which is the same rotation. (0.5, 0.5, -0.5, -0.5) returns as (-0.5,
        // -0.5, 0.5, 0.5).
        const float sign = q[3] < 0 ? -1.0f : 1.0f;
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(out[i], q[i] * sign, 1e-5f);
    }
}

TEST(AnimSlerp, HalfwayAndNearlyEqualAndOpposite)
{
    const float s = std::sqrt(0.5f);
    const float id[4] = {0, 0, 0, 1}, x90[4] = {s, 0, 0, s};
    float out[4];
    QuaternionSlerp(out, id, x90, 0.5f);
    // Halfway to 90 degrees is 45 degrees, and a quaternion holds half the angle: 22.5 degrees, or
    // 0.3926991 radians.
    EXPECT_NEAR(out[0], std::sin(0.3926991f), 1e-5f);
    EXPECT_NEAR(out[3], std::cos(0.3926991f), 1e-5f);
    // Opposite signs of one rotation take the short way, not through zero.
    const float negX90[4] = {-s, 0, 0, -s};
    QuaternionSlerp(out, id, negX90, 0.5f);
    // The result may come out with either overall sign, since both describe one rotation, so the
    // magnitude is compared.
    EXPECT_NEAR(std::fabs(out[0]), std::sin(0.3926991f), 1e-5f);
    // Nearly equal: plain linear blend.
    QuaternionSlerp(out, id, id, 0.3f);
    // The angle between equal inputs is zero, and dividing by its sine would give NaN instead of
    // 1.
    EXPECT_FLOAT_EQ(out[3], 1.0f);
}

TEST_F(AnimStoreFixture, LastIntervalBelowThresholdHoldsLastButOneKey)
{
    // The three keys sit at x = 0, 1, 2, with key 1 at 0.1 s. With a last interval of 0.2 s, t =
    // 0.15 gives 1 + 0.05 / 0.2 = 1.25 and t = 0.19 gives 1.45. At t = 0.25 the position counted
    // at the sample rate is 2.5, already past key 2, so the last key is returned although 0.2 s
    // from key 1 have not yet passed.
    struct Case
    {
        float fLastInterval, t, x;
    } cases[] = {
        {0.1f, 0.05f, 0.5f},  // ordinary interval
        {0.1f, 0.15f, 1.0f},  // last interval below 0.16 s: held
        {0.1f, 0.2f, 2.0f},   // the last key itself
        {0.2f, 0.15f, 1.25f}, // interpolated over 0.2 s
        {0.2f, 0.19f, 1.45f},
        {0.2f, 0.25f, 2.0f},  // the key position has reached the last key
        {0.1f, 5.0f, 2.0f},   // past the end: the last key, no read beyond the table
        {0.1f, -1.0f, 0.0f},  // before the start: the first key
    };
    for (const Case& c : cases)
    {
        SAnimStoreAnim a = MovingAnim({"root"}, 3);
        // Overrides the 1 / rate that MovingAnim filled in, while the sample rate stays at 10 keys
        // per second.
        a.m_fLastInterval = c.fLastInterval;
        AnimSet set = Load(WriteAnimStore({a}));
        ASSERT_EQ(set.m_nAnimCount, 1);
        float p[3];
        set.m_pAnims[0].SamplePosition(p, 0, c.t);
        EXPECT_NEAR(p[0], c.x, 1e-5f) << c.fLastInterval << " at " << c.t;
    }
}

TEST_F(AnimStoreFixture, SamplesEveryTableLayout)
{
    // Track 0: packed rotation + position + scale; track 1: plain rotation, constant position and scale;
    // node 2: static record.
    const float s = std::sqrt(0.5f);
    SAnimStoreAnim a;
    // Three names but two tracks: nodes 0 and 1 take the tracks in order, and node 2 falls to the
    // first static record.
    a.m_aNodeNames = {"a", "b", "c"};
    a.m_fSampleRate = 1.0f;
    // Well above the 0.16 s threshold, so the single interval between the two keys is interpolated
    // and not held.
    a.m_fLastInterval = 1.0f;
    a.m_fLength = 1.0f;
    a.m_nKeyCount = 2;
    SAnimStoreTrack t0;
    t0.m_nFlags = e_AnimTrackRotation | e_AnimTrackPackedRotation | e_AnimTrackPosition | e_AnimTrackScale;
    t0.m_aKeys = {kBoneIdentity, kBoneIdentity};
    t0.m_aKeys[1].m_aRotation[0] = s;
    // The identity has w = 1, so w must change together with x to keep the 90 degree rotation at
    // unit length.
    t0.m_aKeys[1].m_aRotation[3] = s;
    t0.m_aKeys[1].m_aPosition[1] = 4.0f;
    t0.m_aKeys[1].m_aScale[2] = 3.0f;
    SAnimStoreTrack t1;
    t1.m_nFlags = e_AnimTrackRotation | e_AnimTrackPosition | e_AnimTrackScale | e_AnimTrackConstPosition |
                  e_AnimTrackConstScale;
    t1.m_aKeys = {kBoneIdentity, kBoneIdentity};
    t1.m_aKeys[1].m_aRotation[1] = s;
    t1.m_aKeys[1].m_aRotation[3] = s;
    t1.m_aConstPosition[0] = 7.0f;
    t1.m_aConstScale[1] = 2.0f;
    a.m_aTracks = {t0, t1};
    a.m_bConstants = true;
    a.m_nStaticFlags = e_AnimTrackPosition | e_AnimTrackRotation | e_AnimTrackPackedRotation;
    BoneTransform st = Pos(9.0f, 8.0f, 7.0f);
    st.m_aRotation[2] = s;
    st.m_aRotation[3] = s;
    a.m_aStatics = {st};
    // Two root keys of four floats each, a position and a value: (0, 0, 0) with 1, then (2, 4, 6)
    // with 3.
    a.m_aRootKeys = {0, 0, 0, 1, 2, 4, 6, 3};
    AnimSet set = Load(WriteAnimStore({a}));
    ASSERT_EQ(set.m_nAnimCount, 1);
    const AnimData& d = set.m_pAnims[0];
    ASSERT_EQ(d.m_nNodeCount, 3);
    ASSERT_EQ(d.m_nTrackCount, 2);

    float q[4], p[3], sc[3];
    d.SampleRotation(q, 0, 0.5f);
    EXPECT_NEAR(q[0], std::sin(0.3926991f), 1e-4f);
    d.SamplePosition(p, 0, 0.5f);
    EXPECT_NEAR(p[1], 2.0f, 1e-5f);
    d.SampleScale(sc, 0, 0.5f);
    // Scale z runs from the identity's 1 to 3, so halfway it is 2, while x has 1 in both keys and
    // must stay there.
    EXPECT_NEAR(sc[2], 2.0f, 1e-5f);
    EXPECT_NEAR(sc[0], 1.0f, 1e-5f);

    d.SampleRotation(q, 1, 1.0f);
    EXPECT_NEAR(q[1], s, 1e-5f);
    d.SamplePosition(p, 1, 0.3f);
    // A constant is returned as stored, without blending, so exact equality holds at a time
    // between keys.
    EXPECT_EQ(p[0], 7.0f);
    d.SampleScale(sc, 1, 0.3f);
    EXPECT_EQ(sc[1], 2.0f);

    d.SamplePosition(p, 2, 0.3f);
    EXPECT_EQ(p[0], 9.0f);
    EXPECT_EQ(p[2], 7.0f);
    d.SampleRotation(q, 2, 0.3f);
    EXPECT_NEAR(q[2], s, 1e-5f);
    d.SampleScale(sc, 2, 0.3f);  // the static records hold no scale
    EXPECT_EQ(sc[0], 1.0f);

    float root[3], value = 0.0f;
    ASSERT_TRUE(d.SampleRootKey(root, &value, 0.5f));
    // Halfway between the two root keys: y = (0 + 4) / 2 = 2 and the value = (1 + 3) / 2 = 2.
    EXPECT_NEAR(root[1], 2.0f, 1e-5f);
    EXPECT_NEAR(value, 2.0f, 1e-5f);

    // Node indexes outside the animation give the identity values.
    d.SampleRotation(q, 7, 0.0f);
    EXPECT_EQ(q[3], 1.0f);
    d.SamplePosition(p, -1, 0.0f);
    EXPECT_EQ(p[0], 0.0f);
}

TEST_F(AnimStoreFixture, EvaluateMatchesSkeletonByNameAndMask)
{
    SAnimStoreAnim a = MovingAnim({"hip", "spine", "extra"}, 3);
    AnimSet set = Load(WriteAnimStore({a}));
    ASSERT_EQ(set.m_nAnimCount, 1);
    // Two skeleton nodes named "spine" both take the animation's "spine"; "arm" has no animation node;
    // "extra" of the animation is ignored.
    CSkeleton skel({"spine", "hip", "spine", "arm"}, {-1, 0, 1, 1});
    BoneTransform pose[4];
    for (auto& b : pose)
        b = Pos(55, 55, 55);
    uint8_t mask[4] = {1, 1, 1, 0};
    EvaluateAnimation(pose, set.m_pAnims[0], skel.m_skeleton, 0.1f, mask);
    // Time 0.1 falls on key 1. MovingAnim offsets each node by 100, so "spine", its node 1, gives
    // 101 and "hip", its node 0, gives 1, whatever their order in the skeleton.
    EXPECT_EQ(pose[0].m_aPosition[0], 101.0f);
    EXPECT_EQ(pose[1].m_aPosition[0], 1.0f);
    EXPECT_EQ(pose[2].m_aPosition[0], 101.0f);
    EXPECT_EQ(pose[3].m_aPosition[0], 55.0f);  // masked out
    mask[3] = 1;
    EvaluateAnimation(pose, set.m_pAnims[0], skel.m_skeleton, 0.1f, mask);
    EXPECT_EQ(pose[3].m_aPosition[0], -1.0f);  // rest transform

    BoneTransform other[4];
    for (auto& b : other)
        b = Pos(0, 0, 0);
    // The output is also the first input, so blending in place has to work. The weight is the
    // share of the second pose: 1 * 0.75 + 0 * 0.25 = 0.75.
    BlendPoses(pose, pose, other, 0.25f, skel.m_skeleton, nullptr);
    EXPECT_FLOAT_EQ(pose[1].m_aPosition[0], 0.75f);
}

TEST_F(AnimStoreFixture, EndCodeAndCustomKeySection)
{
    SAnimStoreAnim a = MovingAnim({"root"}, 3);
    {
        // With the end code, and ending right after the animations: no custom keys.
        std::vector<uint8_t> bytes = WriteAnimStore({a});
        EXPECT_EQ(Load(bytes).m_ppCustomKeyBlocks, nullptr);
        // Cuts off the 8-byte end code, so the data stops exactly after the last animation.
        bytes.resize(bytes.size() - 8);
        AnimSet set = Load(bytes);
        EXPECT_EQ(set.m_nAnimCount, 1);
        EXPECT_EQ(set.m_ppCustomKeyBlocks, nullptr);
    }
    a.m_aCustomKeys = {{0.0f, 1, {'a', 0}}, {0.1f, 2, {'b', 0}}, {0.2f, 3, {'c', 0}}};
    std::vector<uint8_t> bytes = WriteAnimStore({a});
    AnimSet set = Load(bytes);
    ASSERT_NE(set.m_ppCustomKeyBlocks, nullptr);
    SCustomKeyLog log;
    // The receiver must be set before any key is fired. It points at a local, so it is cleared
    // again below before log goes out of scope.
    SetAnimCustomKeyReceiver(&log);
    // A key at from fires, one at to does not.
    EXPECT_EQ(FireAnimCustomKeys(&set, 0, 0.1f, 0.2f, 3), 1);
    ASSERT_EQ(log.m_aKeys.size(), 1u);
    EXPECT_EQ(log.m_aKeys[0].first, 0.1f);
    EXPECT_EQ(log.m_aKeys[0].second, 3);
    EXPECT_EQ(log.m_aData[0], "b");
    // Two characters and two zero bytes make 4; the final key has just its own 2 bytes left.
    EXPECT_EQ(log.m_aDataBytes[0], 4) << "a key's data reaches as far as its block: \"b\" and \"c\"";
    EXPECT_EQ(FireAnimCustomKeys(&set, 0, 0.0f, 10000.0f, 0), 3);
    EXPECT_EQ(log.m_aDataBytes.back(), 2);
    EXPECT_EQ(FireAnimCustomKeys(&set, 1, 0.0f, 10000.0f, 0), 0);  // no such animation
    SetAnimCustomKeyReceiver(nullptr);

    // A section whose first 8 bytes happen to be the end code is not read.
    const size_t nAfter = 4 + (4 + 4) + (4 + 3 * 8 + 6);  // total, block header, block
    const uint8_t endCode[8] = {0x67, 0x45, 0x23, 0x01, 0xEF, 0xCD, 0xAB, 0x89};
    std::memcpy(&bytes[bytes.size() - nAfter - 8], endCode, 8);
    EXPECT_EQ(Load(bytes).m_ppCustomKeyBlocks, nullptr);
}

TEST_F(AnimStoreFixture, MissingFileLeavesSetEmpty)
{
    const uint32_t nLogs = AnimLogCount();
    AnimSet set;
    LoadAnimStore(&set, "/nonexistent/folder/none.anim");
    // The load reports failure through the log and the untouched, empty set.
    EXPECT_EQ(set.m_nAnimCount, 0);
    EXPECT_EQ(set.m_pAnims, nullptr);
    EXPECT_GT(AnimLogCount(), nLogs);
    EXPECT_NE(std::strstr(AnimLogLastLine(), "Cannot Open Animation file"), nullptr);
}

TEST_F(AnimStoreFixture, ReadsFileFromDisk)
{
    const testsupport::CTempRunFolder folder;
    const std::string path = folder.File("anim_store_disk.anim");
    ASSERT_TRUE(WriteAnimStoreFile(path.c_str(), {MovingAnim({"root"}, 3), MovingAnim({"a", "b"}, 5)}));
    AnimSet set;
    LoadAnimStore(&set, path.c_str());
    ASSERT_EQ(set.m_nAnimCount, 2);
    EXPECT_EQ(set.m_pAnims[1].m_nNodeCount, 2);
    // Five keys at 10 per second span four intervals, so the length is 0.4 s; this also shows that
    // the second record was read.
    EXPECT_FLOAT_EQ(set.m_pAnims[1].m_fLength, 0.4f);
}

// Corrupt input: every case must load without reading outside the bytes, log a line, and keep what its
// stated lengths still allow.
TEST_F(AnimStoreFixture, CorruptFilesTable)
{
    SAnimStoreAnim first = MovingAnim({"root", "arm"}, 4, 10.0f, e_AnimTrackPosition | e_AnimTrackRotation);
    first.m_aCustomKeys = {{0.1f, 1, {'x', 0}}};
    const SAnimStoreAnim second = MovingAnim({"leg"}, 3);
    const std::vector<uint8_t> good = WriteAnimStore({first, second});
    const std::vector<uint8_t> record0 = WriteAnimRecord(first);
    // The file starts with the animation count and the first record's length, 4 bytes each.
    const size_t r0 = 8;                         // first record's bytes start after N and L
    // Skips the 4-byte length that stands before the second record.
    const size_t r1 = r0 + record0.size() + 4;   // second record's bytes
    const size_t nManb = r0 + 8;                 // node count of the first record
    // Skips the node count, then each name with its 4-byte length and terminating zero: "root"
    // takes 4 + 5 bytes and "arm" 4 + 4. Changing the names of the first animation shifts this
    // offset and those built on it.
    const size_t nHina = nManb + 4 + (4 + 5) + (4 + 4);  // "HINA" tag of the first record
    // The edits below rely on the sample rate lying 8 bytes and the key count 16 bytes after the
    // "HINA" tag.
    const size_t nMina = nHina + 8 + 4 + 4 + 12;          // "MINA" tag
    // From here the total size is at +8, the first block's size at +16 and the block itself at
    // +20, beginning with its key count.
    const size_t nSection = r1 + WriteAnimRecord(second).size();  // the 8 bytes before the custom keys

    auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = uint8_t(v >> (8 * i));
    };
    // The expectations follow from how records are found. Damage inside a record whose length is
    // intact costs that animation alone, so the second one and the custom keys survive. A wrong
    // length of the first record also misplaces the second, and both are lost. A rejected
    // animation keeps its slot, so the count stays 2 unless the count itself cannot be believed or
    // the file ends right after it.
    struct Case
    {
        const char* szName;
        std::function<void(std::vector<uint8_t>&)> mutate;
        int32_t nAnimCount;  // expected animation count
        bool bFirstOk;       // first animation usable
        bool bSecondOk;      // second animation usable
        bool bCustomKeys;    // custom-key block of the first animation present
    } cases[] = {
        {"intact", [](auto&) {}, 2, true, true, true},
        {"empty file", [](auto& b) { b.clear(); }, 0, false, false, false},
        {"count only", [](auto& b) { b.resize(4); }, 0, false, false, false},
        {"huge count", [&](auto& b) { put32(b, 0, 0x7FFFFFFF); }, 0, false, false, false},
        {"first length beyond file", [&](auto& b) { put32(b, 4, 0xFFFFFF00); }, 2, false, false, false},
        {"first length short", [&](auto& b) { put32(b, 4, uint32_t(record0.size() - 20)); }, 2, false, false, false},
        {"truncated in first record", [&](auto& b) { b.resize(r0 + 30); }, 2, false, false, false},
        {"truncated in second record", [&](auto& b) { b.resize(r1 + 10); }, 2, true, false, false},
        {"wrong first tag", [&](auto& b) { b[r0] = 'X'; }, 2, false, true, true},
        {"no nodes", [&](auto& b) { put32(b, nManb, 0); }, 2, false, true, true},
        {"too many nodes", [&](auto& b) { put32(b, nManb, 513); }, 2, false, true, true},
        {"name length beyond record", [&](auto& b) { put32(b, nManb + 4, 0x10000000); }, 2, false, true, true},
        {"name not terminated", [&](auto& b) { b[nManb + 4 + 4 + 4] = 'z'; }, 2, false, true, true},
        {"huge key count", [&](auto& b) { put32(b, nHina + 16, 0x7FFFFFF0); }, 2, false, true, true},
        {"key count beyond key data", [&](auto& b) { put32(b, nHina + 16, 5); }, 2, false, true, true},
        {"NaN sample rate", [&](auto& b) { put32(b, nHina + 8, 0x7FC00000); }, 2, false, true, true},
        {"track size beyond record", [&](auto& b) { put32(b, nMina + 4, 0x00FFFFFC); }, 2, false, true, true},
        {"track offset beyond key data", [&](auto& b) { put32(b, nMina + 12, 0xFFFFFF00 | b[nMina + 12]); },
         2, false, true, true},
        {"end code cut short", [&](auto& b) { b.resize(nSection + 4); }, 2, true, true, false},
        {"custom section size beyond file", [&](auto& b) { put32(b, nSection + 8, 0x7FFFFFFF); }, 2, true, true, false},
        {"custom block beyond section", [&](auto& b) { put32(b, nSection + 16, 0x1000); }, 2, true, true, false},
        {"custom key count beyond block", [&](auto& b) { put32(b, nSection + 20, 1000); }, 2, true, true, false},
        {"custom key data offset beyond block", [&](auto& b) { b[nSection + 20 + 8] = 0xFF; }, 2, true, true, false},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes = good;
        c.mutate(bytes);
        // An exact-size heap copy lets the address checker catch any read past the end.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() + 1]);
        // data() of an empty vector may be null, and memcpy must not be given a null pointer even
        // for zero bytes.
        if (!bytes.empty())
            std::memcpy(exact.get(), bytes.data(), bytes.size());
        const uint32_t nLogs = AnimLogCount();
        AnimSet set;
        LoadAnimStoreFromMemory(&set, bytes.empty() ? nullptr : exact.get(), bytes.size(), c.szName);
        EXPECT_EQ(set.m_nAnimCount, c.nAnimCount) << c.szName;
        // A slot whose record was rejected shows a node count of zero, which is how callers tell
        // it from a usable one.
        const bool bFirst = set.m_nAnimCount > 0 && set.m_pAnims[0].m_nNodeCount > 0;
        const bool bSecond = set.m_nAnimCount > 1 && set.m_pAnims[1].m_nNodeCount > 0;
        EXPECT_EQ(bFirst, c.bFirstOk) << c.szName;
        EXPECT_EQ(bSecond, c.bSecondOk) << c.szName;
        const bool bKeys = set.m_ppCustomKeyBlocks && set.m_ppCustomKeyBlocks[0];
        EXPECT_EQ(bKeys, c.bCustomKeys) << c.szName;
        // These two cases need not log: one is undamaged and the other merely leaves four stray
        // bytes after complete animations.
        if (std::string(c.szName) != "intact" && std::string(c.szName) != "end code cut short")
        {
            EXPECT_GT(AnimLogCount(), nLogs) << c.szName;
        }
        // Whatever was kept can be sampled.
        for (int32_t i = 0; i < set.m_nAnimCount; ++i)
        {
            const AnimData& d = set.m_pAnims[i];
            for (int32_t n = 0; n < d.m_nNodeCount; ++n)
            {
                float q[4], p[3], s[3];
                // The sampled values are not compared. The times cover the last key, an inner
                // point and far past the end, where a wrong table size would lead to a read
                // outside the data.
                d.SampleRotation(q, n, d.m_fLength);
                d.SamplePosition(p, n, 0.05f);
                d.SampleScale(s, n, 100.0f);
            }
        }
        if (set.m_nAnimCount > 0)
            FireAnimCustomKeys(&set, 0, 0.0f, 10000.0f, 0);
    }
}

// Random changes anywhere in a file: whatever loads is evaluated on a skeleton, sampled at times inside and
// outside its length, and fires its custom keys, all within the bytes read.
TEST_F(AnimStoreFixture, MutatedFilesLoadOnlyWhatCanBeEvaluated)
{
    SAnimStoreAnim first = MovingAnim({"root", "arm"}, 4, 10.0f, e_AnimTrackPosition | e_AnimTrackRotation);
    first.m_aCustomKeys = {{0.1f, 1, {'x', 0}}};
    const std::vector<uint8_t> good = WriteAnimStore({first, MovingAnim({"leg", "arm"}, 3)});
    // Edge values for counts, sizes and offsets; read as floats, 0x7FC00000 is NaN and 0x7F800000
    // is infinity.
    const uint32_t values[] = {0, 1, 2, 0xFF, 0xFFFF, 0x7FFFFFFF, 0xFFFFFFFF, 0x7FC00000, 0x7F800000};
    // The fixed seed makes the generator yield the same sequence on each run, so a failing
    // iteration can be repeated.
    std::mt19937 random(99);
    CSkeleton skel({"root", "arm", "leg"}, {-1, 0, 0});
    for (int i = 0; i < 400; ++i)
    {
        std::vector<uint8_t> bytes = good;
        const int nChanges = 1 + int(random() % 3);
        for (int c = 0; c < nChanges; ++c)
        {
            // Stays below size - 4, and rounding down to a multiple of 4 cannot raise it, so the
            // four-byte write fits: at = 13 writes bytes 12 to 15.
            const size_t at = random() % (bytes.size() - 4);
            if (random() % 2)
                bytes[at] = uint8_t(random());
            else
            {
                const uint32_t v = values[random() % (sizeof values / sizeof values[0])];
                std::memcpy(&bytes[at & ~size_t(3)], &v, 4);
            }
        }
        if (i % 7 == 0)
            bytes.resize(random() % bytes.size());
        // An exact-size heap copy lets the address checker catch any read past the end.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() + 1]);
        if (!bytes.empty())
            std::memcpy(exact.get(), bytes.data(), bytes.size());
        AnimSet set;
        LoadAnimStoreFromMemory(&set, bytes.empty() ? nullptr : exact.get(), bytes.size(), "mutated");
        for (int32_t a = 0; a < set.m_nAnimCount; ++a)
        {
            const AnimData& d = set.m_pAnims[a];
            if (d.m_nNodeCount <= 0)
                continue;
            // One entry per skeleton node; the evaluation writes as many transforms as the
            // skeleton has, not as many as the loaded file claims.
            BoneTransform pose[3];
            for (float t : {0.0f, d.m_fLength * 0.5f, d.m_fLength, -1.0f, 1e9f})
                EvaluateAnimation(pose, d, skel.m_skeleton, t, nullptr);
            FireAnimCustomKeys(&set, a, 0.0f, 10000.0f, 0);
        }
    }
}

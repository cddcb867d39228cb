/*
 * Checks the command buffer that holds physics calls back and replays them later. While a buffer
 * records, the test object's overrides push the call and its arguments into the current buffer;
 * during Execute the same overrides run again and write a text entry to a log instead. The tests
 * compare that log with the expected order, or read GetUsed to check record sizes and dropped
 * records. Constructing a buffer is enough to make it the current one, so there is no separate
 * setup call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/media/physics/PhysicsCommandBuffer.h"
#include "engine/media/physics/PhysicsMeshData.h"

namespace
{
// Records what the replay applies; defers like the real objects while the buffer records.
class CRecordingObject : public MorvaEngine::CPhysicsMeshData
{
public:
    // The log is borrowed and must outlive the object. Several objects may share one log, which
    // makes the order of calls across objects visible.
    explicit CRecordingObject(std::vector<std::string>* pLog, const char* pName) : m_pLog(pLog), m_sName(pName) {}

    void SetPosition(int nIndex, const float* v) override
    {
        // The replay comes back through this same method, so recording has to be off during
        // Execute. Otherwise the call would be pushed again and never reach the log.
        if (PhysicsCommandBuffer::IsActiveAndRecording())
            return PhysicsCommandBuffer::GetInstance()->PushSetPosition(this, nIndex, v);
        Note("pos", nIndex, v[0]);
    }
    void SetRotation(int nIndex, const float* m) override
    {
        if (PhysicsCommandBuffer::IsActiveAndRecording())
            return PhysicsCommandBuffer::GetInstance()->PushSetRotation(this, nIndex, m);
        Note("rot", nIndex, m[8]);
    }
    void Wake(int nIndex) override
    {
        if (PhysicsCommandBuffer::IsActiveAndRecording())
            return PhysicsCommandBuffer::GetInstance()->PushWake(this, nIndex);
        Note("wake", nIndex, 0);
    }
    void SetFlag(int nIndex, int nFlag, bool bValue) override
    {
        if (PhysicsCommandBuffer::IsActiveAndRecording())
            return PhysicsCommandBuffer::GetInstance()->PushSetFlag(this, nIndex, nFlag, bValue);
        // Packs flag and value into one number: flag 2 set to true logs 2 * 10 + 1 = 21, set to
        // false 20.
        Note("flag", nIndex, static_cast<float>(nFlag * 10 + bValue));
    }
    void EnableJoint(int nJoint) override
    {
        if (PhysicsCommandBuffer::IsActiveAndRecording())
            return PhysicsCommandBuffer::GetInstance()->PushEnableJoint(this, nJoint);
        Note("enable", nJoint, 0);
    }

private:
    void Note(const char* pWhat, int nIndex, float f)
    {
        // The cast drops the fraction, so logged test values should be whole numbers: 1.5 would
        // appear as 1.
        m_pLog->push_back(m_sName + ":" + pWhat + ":" + std::to_string(nIndex) + ":" + std::to_string(static_cast<int>(f)));
    }
    std::vector<std::string>* m_pLog;
    std::string m_sName;
};
} // namespace

TEST(PhysicsCommandBuffer, RecordLayoutIsFixed)
{
    PhysicsCommandBuffer buffer(256);
    std::vector<std::string> log;
    CRecordingObject object(&log, "a");
    const float v[3] = {1.5f, 2.5f, 3.5f};
    buffer.PushSetPosition(&object, 7, v);
    buffer.PushSetFlag(&object, -1, 3, 1);
    const float m[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    buffer.PushSetRotation(&object, 2, m);
    buffer.PushWake(&object, 0);
    // In push order: position 40, flag 40, rotation 64, wake 32, together 176 bytes.
    EXPECT_EQ(buffer.GetUsed(), 40 + 40 + 64 + 32);
}

TEST(PhysicsCommandBuffer, ExactFitAcceptedOneByteOverDroppedShorterKept)
{
    // 40 + 64 = 104 bytes fill a 104-byte buffer exactly.
    PhysicsCommandBuffer buffer(104);
    std::vector<std::string> log;
    CRecordingObject object(&log, "a");
    const float v[3] = {1, 0, 0};
    const float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 9};
    object.SetPosition(0, v);
    object.SetRotation(0, m);
    EXPECT_EQ(buffer.GetUsed(), 104);
    object.Wake(0);  // 32 more bytes: dropped
    EXPECT_EQ(buffer.GetUsed(), 104);
    buffer.Execute();
    EXPECT_EQ(log, (std::vector<std::string>{"a:pos:0:1", "a:rot:0:9"}));

    // 64 + 40 = 104 > 103: the second record would end one byte beyond, dropped; a shorter one fits.
    PhysicsCommandBuffer small(103);
    log.clear();
    // The first buffer is still alive, yet these calls land in the newer one, which took over the
    // global pointer when it was constructed.
    object.SetRotation(1, m);       // 64
    object.SetPosition(1, v);       // 40: ends at 104, dropped
    // The dropped record left the used size at 64, so this one ends at 64 + 32 = 96, within 103.
    object.Wake(1);                 // 32: ends at 96, kept
    EXPECT_EQ(small.GetUsed(), 96);
    small.Execute();
    EXPECT_EQ(log, (std::vector<std::string>{"a:rot:1:9", "a:wake:1:0"}));
}

TEST(PhysicsCommandBuffer, ReplayInOrderThenRecordsAgain)
{
    PhysicsCommandBuffer buffer(4096);
    std::vector<std::string> log;
    CRecordingObject a(&log, "a"), b(&log, "b");
    const float v1[3] = {1, 0, 0}, v2[3] = {2, 0, 0};
    a.SetPosition(0, v1);
    b.SetFlag(-1, 2, true);
    // Same object and index as the first call: both must be replayed in their places, not merged
    // into the last value.
    a.SetPosition(0, v2);
    b.EnableJoint(3);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(buffer.IsRecording());
    buffer.Execute();
    EXPECT_EQ(log, (std::vector<std::string>{"a:pos:0:1", "b:flag:-1:21", "a:pos:0:2", "b:enable:3:0"}));
    EXPECT_EQ(buffer.GetUsed(), 0);
    EXPECT_TRUE(buffer.IsRecording());

    // An empty replay only toggles recording.
    log.clear();
    buffer.Execute();
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(buffer.IsRecording());
}

TEST(PhysicsCommandBuffer, GlobalPointerFollowsTheBuffer)
{
    {
        PhysicsCommandBuffer buffer(64);
        EXPECT_EQ(PhysicsCommandBuffer::GetInstance(), &buffer);
        EXPECT_TRUE(PhysicsCommandBuffer::IsActiveAndRecording());
    }
    // Destroying the buffer clears the pointer, and the recording check must then answer false for
    // a null instance.
    EXPECT_EQ(PhysicsCommandBuffer::GetInstance(), nullptr);
    EXPECT_FALSE(PhysicsCommandBuffer::IsActiveAndRecording());
}

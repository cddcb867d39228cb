#pragma once
// Changes to physics bodies recorded while the world belongs to the worker, replayed in order on
// the main thread at the start of the next step (PhysicsEngine StartStep).
//
// Records are fixed-layout, little-endian, back to back in one byte buffer allocated once:
//   0 length (32, 40 or 64), 4 reserved, 8 object reference, 16 command code, 20 reserved,
//   24 body or joint index (the object reference again for a destroy), 28 payload.
// A record that does not fit is dropped without a report; a later shorter one may still fit.
// Main thread only; no lock.
#include <cstdint>

namespace MorvaEngine
{
class CPhysicsMeshData;
}

class PhysicsCommandBuffer
{
public:
    enum ECommand : int32_t
    {
        e_CommandSetPosition = 0,
        e_CommandSetRotation = 1,
        e_CommandSetLocalInertia = 2,
        e_CommandSetLinearVelocity = 3,
        e_CommandSetAngularVelocity = 4,
        e_CommandApplyForce = 5,
        e_CommandReserved6 = 6,
        e_CommandWake = 7,
        e_CommandDisableJoint = 8,
        e_CommandEnableJoint = 9,
        e_CommandSetFlag = 10,
        e_CommandDestroy = 11,
    };
    static constexpr int32_t kDefaultCapacity = 0x400000;  // bytes

    // Becomes the process-wide buffer; recording.
    explicit PhysicsCommandBuffer(int32_t nCapacity);
    ~PhysicsCommandBuffer();
    PhysicsCommandBuffer(const PhysicsCommandBuffer&) = delete;
    PhysicsCommandBuffer& operator=(const PhysicsCommandBuffer&) = delete;

    // The buffer of the current engine; null when none exists.
    static PhysicsCommandBuffer* GetInstance();
    // True when a buffer exists and records (outside its replay).
    static bool IsActiveAndRecording();

    bool IsRecording() const { return m_bRecording; }
    int32_t GetUsed() const { return m_nUsed; }
    int32_t GetCapacity() const { return m_nCapacity; }

    using Object = MorvaEngine::CPhysicsMeshData;
    void PushSetPosition(Object* pObject, int32_t nIndex, const float* pVector);
    void PushSetRotation(Object* pObject, int32_t nIndex, const float* pMatrix);
    void PushSetLocalInertia(Object* pObject, int32_t nIndex, const float* pVector);
    void PushSetLinearVelocity(Object* pObject, int32_t nIndex, const float* pVector);
    void PushSetAngularVelocity(Object* pObject, int32_t nIndex, const float* pVector);
    void PushWake(Object* pObject, int32_t nIndex);
    void PushDisableJoint(Object* pObject, int32_t nJoint);
    void PushEnableJoint(Object* pObject, int32_t nJoint);
    void PushSetFlag(Object* pObject, int32_t nIndex, int32_t nFlag, uint8_t nValue);
    void PushDestroyMeshData(Object* pObject);

    // Replays every record in order with recording off, then empties the buffer. Records for an
    // object after its destroy record are skipped.
    void Execute();

private:
    // Header plus nPayload bytes; null when the record does not fit.
    uint8_t* Append(Object* pObject, int32_t nCode, int32_t nIndex, int32_t nLength);
    void PushVector(Object* pObject, int32_t nCode, int32_t nIndex, const float* pVector, int nFloats,
                    int32_t nLength);

    uint8_t* m_pData = nullptr;  // owned, m_nCapacity bytes
    int32_t m_nCapacity = 0;
    int32_t m_nUsed = 0;
    bool m_bRecording = true;
};

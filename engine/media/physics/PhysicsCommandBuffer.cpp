/*
 * Stores changes to physics objects as byte records and applies them later in the order they were
 * pushed. A push goes through Append, which claims the space and writes the common header, and
 * then adds its payload if it has one. Execute walks the buffer by record length, decodes each
 * record and calls the matching method on the object. Records hold raw object addresses, so an
 * object must stay alive until its records are replayed. Recording is off during the replay, which
 * is how DestroyMeshData knows to delete instead of pushing again.
 */
#include "engine/media/physics/PhysicsCommandBuffer.h"

#include <cstring>
#include <vector>

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/io/LittleEndianReader.h"
#include "engine/media/physics/PhysicsEngine.h"
#include "engine/media/physics/PhysicsMeshData.h"

namespace
{
PhysicsCommandBuffer* s_pInstance = nullptr;  // main thread

constexpr int32_t kHeaderSize = 28;

void WriteI32(uint8_t* p, int32_t v)
{
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(u >> (8 * i));
}

void WritePointer(uint8_t* p, const void* pValue)
{
    // The value takes eight bytes whatever the pointer size, so the record layout stays fixed; a
    // 32-bit address leaves the upper four bytes zero.
    uint64_t u = reinterpret_cast<uintptr_t>(pValue);
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<uint8_t>(u >> (8 * i));
}

PhysicsCommandBuffer::Object* ReadPointer(const uint8_t* p)
{
    uint64_t u = 0;
    for (int i = 0; i < 8; ++i)
        u |= static_cast<uint64_t>(p[i]) << (8 * i);
    return reinterpret_cast<PhysicsCommandBuffer::Object*>(static_cast<uintptr_t>(u));
}

void WriteF32(uint8_t* p, float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    WriteI32(p, static_cast<int32_t>(u));
}

void ReadFloats(const uint8_t* p, float* pOut, int nCount)
{
    for (int i = 0; i < nCount; ++i)
        pOut[i] = LittleEndian::LoadF32(p + 4 * i);
}
} // namespace

PhysicsCommandBuffer::PhysicsCommandBuffer(int32_t nCapacity)
{
    s_pInstance = this;
    m_nCapacity = nCapacity > 0 ? nCapacity : 0;
    m_pData = new uint8_t[static_cast<size_t>(m_nCapacity) + 1];
}

PhysicsCommandBuffer::~PhysicsCommandBuffer()
{
    delete[] m_pData;
    // A newer buffer may have taken the pointer over, and then it has to stay.
    if (s_pInstance == this)
        s_pInstance = nullptr;
}

PhysicsCommandBuffer* PhysicsCommandBuffer::GetInstance()
{
    return s_pInstance;
}

bool PhysicsCommandBuffer::IsActiveAndRecording()
{
    return s_pInstance && s_pInstance->m_bRecording;
}

uint8_t* PhysicsCommandBuffer::Append(Object* pObject, int32_t nCode, int32_t nIndex, int32_t nLength)
{
    // The sum is taken in 64 bits, so it can't wrap past the int32_t range and pass the test. A
    // refusal writes and claims nothing, which leaves the remaining space for a shorter record.
    if (static_cast<int64_t>(m_nUsed) + nLength > m_nCapacity)
        return nullptr;
    uint8_t* p = m_pData + m_nUsed;
    // Zeroes the reserved fields and the padding, so no push has to write them.
    std::memset(p, 0, static_cast<size_t>(nLength));
    WriteI32(p, nLength);
    WritePointer(p + 8, pObject);
    WriteI32(p + 16, nCode);
    WriteI32(p + 24, nIndex);
    m_nUsed += nLength;
    return p;
}

// nLength is the size of the whole record and must cover 28 + 4 * nFloats bytes. A vector needs 28
// + 12 = 40, a 3x3 matrix 28 + 36 = 64.
void PhysicsCommandBuffer::PushVector(Object* pObject, int32_t nCode, int32_t nIndex, const float* pVector,
                                      int nFloats, int32_t nLength)
{
    uint8_t* p = Append(pObject, nCode, nIndex, nLength);
    if (!p)
        return;
    for (int i = 0; i < nFloats; ++i)
        WriteF32(p + kHeaderSize + 4 * i, pVector[i]);
}

void PhysicsCommandBuffer::PushSetPosition(Object* pObject, int32_t nIndex, const float* pVector)
{
    PushVector(pObject, e_CommandSetPosition, nIndex, pVector, 3, 40);
}

void PhysicsCommandBuffer::PushSetRotation(Object* pObject, int32_t nIndex, const float* pMatrix)
{
    PushVector(pObject, e_CommandSetRotation, nIndex, pMatrix, 9, 64);
}

void PhysicsCommandBuffer::PushSetLocalInertia(Object* pObject, int32_t nIndex, const float* pVector)
{
    PushVector(pObject, e_CommandSetLocalInertia, nIndex, pVector, 3, 40);
}

void PhysicsCommandBuffer::PushSetLinearVelocity(Object* pObject, int32_t nIndex, const float* pVector)
{
    PushVector(pObject, e_CommandSetLinearVelocity, nIndex, pVector, 3, 40);
}

void PhysicsCommandBuffer::PushSetAngularVelocity(Object* pObject, int32_t nIndex, const float* pVector)
{
    PushVector(pObject, e_CommandSetAngularVelocity, nIndex, pVector, 3, 40);
}

void PhysicsCommandBuffer::PushWake(Object* pObject, int32_t nIndex)
{
    // A wake has no payload; its 28-byte header is padded to 32, the shortest length Execute
    // accepts.
    Append(pObject, e_CommandWake, nIndex, 32);
}

void PhysicsCommandBuffer::PushDisableJoint(Object* pObject, int32_t nJoint)
{
    Append(pObject, e_CommandDisableJoint, nJoint, 32);
}

void PhysicsCommandBuffer::PushEnableJoint(Object* pObject, int32_t nJoint)
{
    Append(pObject, e_CommandEnableJoint, nJoint, 32);
}

void PhysicsCommandBuffer::PushSetFlag(Object* pObject, int32_t nIndex, int32_t nFlag, uint8_t nValue)
{
    uint8_t* p = Append(pObject, e_CommandSetFlag, nIndex, 40);
    if (!p)
        return;
    // The flag at 28 and the value at 32 end at byte 33; the record is padded to 40, which keeps
    // lengths multiples of eight.
    WriteI32(p + 28, nFlag);
    p[32] = nValue;
}

void PhysicsCommandBuffer::PushDestroyMeshData(Object* pObject)
{
    // The object's reference stands again at offset 24, in place of the index.
    uint8_t* p = Append(pObject, e_CommandDestroy, 0, 32);
    if (p)
        WritePointer(p + 24, pObject);
}

void PhysicsCommandBuffer::Execute()
{
    m_bRecording = false;
    // Objects destroyed earlier in this replay: their later records are not applied.
    std::vector<Object*> apDestroyed;
    int32_t nOffset = 0;
    // A 40-byte record followed by a 64-byte one gives the offsets 0, 40 and 104, where the loop
    // ends.
    while (nOffset + kHeaderSize <= m_nUsed)
    {
        const uint8_t* p = m_pData + nOffset;
        const int32_t nLength = LittleEndian::LoadI32(p);
        if (nLength < kHeaderSize + 4 || nOffset + nLength > m_nUsed)
            break;  // cannot happen with records written by the pushes
        Object* pObject = ReadPointer(p + 8);
        const int32_t nCode = LittleEndian::LoadI32(p + 16);
        const int32_t nIndex = LittleEndian::LoadI32(p + 24);
        // The offset moves on before the skip below, so a skipped record isn't read again without
        // end.
        nOffset += nLength;

        bool bDestroyed = false;
        // Compares addresses only, since the object may already be freed. The list lasts for one
        // replay, so a later object that gets the same address isn't blocked.
        for (Object* pGone : apDestroyed)
            bDestroyed |= pGone == pObject;
        if (bDestroyed || !pObject)
            continue;

        float v[9];
        switch (nCode)
        {
        case e_CommandSetPosition:
            ReadFloats(p + kHeaderSize, v, 3);
            pObject->SetPosition(nIndex, v);
            break;
        case e_CommandSetRotation:
            ReadFloats(p + kHeaderSize, v, 9);
            pObject->SetRotation(nIndex, v);
            break;
        case e_CommandSetLocalInertia:
            ReadFloats(p + kHeaderSize, v, 3);
            pObject->SetLocalInertia(nIndex, v);
            break;
        case e_CommandSetLinearVelocity:
            ReadFloats(p + kHeaderSize, v, 3);
            pObject->SetLinearVelocity(nIndex, v);
            break;
        case e_CommandSetAngularVelocity:
            ReadFloats(p + kHeaderSize, v, 3);
            pObject->SetAngularVelocity(nIndex, v);
            break;
        case e_CommandApplyForce:
            ReadFloats(p + kHeaderSize, v, 3);
            pObject->ApplyForce(nIndex, v, nLength >= 44 ? LittleEndian::LoadI32(p + 40) : 0);
            break;
        case e_CommandReserved6:
            pObject->ReservedSlot16();
            break;
        case e_CommandWake:
            pObject->Wake(nIndex);
            break;
        case e_CommandDisableJoint:
            pObject->DisableJoint(nIndex);
            break;
        case e_CommandEnableJoint:
            pObject->EnableJoint(nIndex);
            break;
        case e_CommandSetFlag:
            pObject->SetFlag(nIndex, LittleEndian::LoadI32(p + 28), p[32] != 0);
            break;
        case e_CommandDestroy:
        {
            // Bytes 24 to 31 hold the address here, so nIndex above read only half of it and isn't
            // used.
            Object* pTarget = ReadPointer(p + 24);
            // Noted even when there is no engine, so later records for the object are skipped
            // although it is kept.
            apDestroyed.push_back(pTarget);
            if (MorvaEngine::CPhysicsEngine* pEngine = MorvaEngine::CPhysicsEngine::GetInstance())
                pEngine->DestroyMeshData(pTarget);
            else
                LogPrintf("Physics: destroy command replayed without an engine, object %p kept",
                          static_cast<void*>(pTarget));
            break;
        }
        default:
            break;
        }
    }
    m_nUsed = 0;
    m_bRecording = true;
}

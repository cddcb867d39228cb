#include "game/player/presentation/PersoAnimState.h"

#include "engine/scene/anim/AnimPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr int32_t kSwitchWeaponRow = 2;
constexpr float kSwitchWeaponFade = 0.1f;

template <class T> void Put(uint8_t* p, T v)
{
    std::memcpy(p, &v, sizeof(T));
}
template <class T> T Get(const uint8_t* p)
{
    T v{};
    std::memcpy(&v, p, sizeof(T));
    return v;
}

int16_t ToInt16(float f)
{
    return int16_t(std::clamp(f, -32768.0f, 32767.0f));
}

void PutEntry(uint8_t* p, const AnimSlot& slot)
{
    Put<int16_t>(p, int16_t(slot.m_nAnim));
    p[2] = slot.m_bLoop ? 1 : 0;
    p[3] = uint8_t(std::clamp(slot.m_fWeight, 0.0f, 1.0f) * 255.0f);
    Put<int16_t>(p + 4, ToInt16(slot.m_fSpeed * 10000.0f));
    Put<int16_t>(p + 6, int16_t(slot.m_nMaskNode));
}

struct SEntry
{
    int32_t nAnim;
    bool bLoop;
    float fWeight;
    float fSpeed;
    int32_t nFlags;
};
SEntry ReadEntry(const uint8_t* p)
{
    return {Get<int16_t>(p), p[2] != 0, float(p[3]) / 255.0f, float(Get<int16_t>(p + 4)) / 10000.0f,
            Get<int16_t>(p + 6)};
}

bool InSets(const CAnimPlayer& anims, int32_t nAnim)
{
    int32_t nBase = 0;
    return nAnim >= 0 && anims.FindAnimSet(nAnim, &nBase) != nullptr;
}

int32_t CountBits(uint16_t n)
{
    int32_t c = 0;
    for (; n; n &= uint16_t(n - 1))
        ++c;
    return c;
}
} // namespace

namespace PersoAnimState
{
int32_t Pack(const SPersoAnimHeader& header, const CAnimPlayer* pAnims, uint8_t* pOut)
{
    pOut[0] = header.nActionState;
    pOut[1] = header.nSpeedPercent;
    pOut[4] = uint8_t(header.nHeading);
    pOut[5] = header.bSprint;
    Put<int32_t>(pOut + 6, header.nPrivateChest);
    uint16_t nMask = 0;
    int32_t nAt = kHeaderBytes;
    const int32_t nRows = pAnims ? std::min(pAnims->GetRowCount(), kMaxRows) : 0;
    for (int32_t i = 0; i < nRows; ++i)
    {
        const AnimSlot* pCurrent = pAnims->GetCurrentSlot(i);
        if (!pCurrent || pCurrent->m_nAnim < 0)
            continue;
        PutEntry(pOut + nAt, *pCurrent);
        nAt += kEntryBytes;
        nMask = uint16_t(nMask | (1u << i));
        const AnimSlot* pNext = pAnims->GetNextSlot(i);
        if (pNext && pNext->m_nAnim >= 0)
        {
            PutEntry(pOut + nAt, *pNext);
            nAt += kEntryBytes;
            nMask = uint16_t(nMask | (1u << (kQueueBit - i)));
        }
    }
    Put<uint16_t>(pOut + 2, nMask);
    return nAt;
}

SPersoAnimHeader ReadHeader(const uint8_t* p)
{
    SPersoAnimHeader h;
    h.nActionState = p[0];
    h.nSpeedPercent = p[1];
    h.nHeading = int8_t(p[4]);
    h.bSprint = p[5];
    h.nPrivateChest = Get<int32_t>(p + 6);
    return h;
}

int32_t RecordLength(const uint8_t* pRecord, int32_t nAvailable)
{
    if (!pRecord || nAvailable < kHeaderBytes)
        return -1;
    const uint16_t nMask = Get<uint16_t>(pRecord + 2);
    uint16_t nAllowed = 0;
    for (int32_t i = 0; i < kMaxRows; ++i)
    {
        nAllowed = uint16_t(nAllowed | (1u << i) | (1u << (kQueueBit - i)));
        if ((nMask & (1u << (kQueueBit - i))) && !(nMask & (1u << i)))
            return -1; // a queue without its row
    }
    if (nMask & ~nAllowed)
        return -1;
    const int32_t nLength = kHeaderBytes + kEntryBytes * CountBits(nMask);
    return nLength <= nAvailable ? nLength : -1;
}

void Apply(CAnimPlayer& anims, const uint8_t* pRecord, bool bRestart, bool bSwitchWeapon)
{
    const uint16_t nMask = Get<uint16_t>(pRecord + 2);
    const uint8_t* p = pRecord + kHeaderBytes;
    const int32_t nRows = std::min(anims.GetRowCount(), kMaxRows);
    for (int32_t i = 0; i < nRows; ++i)
    {
        if (!(nMask & (1u << i)))
        {
            anims.StopRow(i);
            continue;
        }
        const SEntry e = ReadEntry(p);
        p += kEntryBytes;
        if (!InSets(anims, e.nAnim))
            anims.StopRow(i);
        else
        {
            if (e.nAnim != anims.GetCurrentAnim(i))
            {
                if (e.bLoop)
                    anims.PlayLoop(e.nAnim, e.fSpeed, i, e.nFlags, e.fWeight);
                else
                    anims.Play(e.nAnim, e.fSpeed, i, e.nFlags, e.fWeight);
            }
            anims.SetSpeed(e.fSpeed, i);
            anims.SetRowWeight(e.fWeight, i, true);
            if (i == 0 && bRestart)
                anims.SetTime(0.0f, 0);
        }
        if (!(nMask & (1u << (kQueueBit - i))))
            continue;
        const SEntry q = ReadEntry(p);
        p += kEntryBytes;
        if (!InSets(anims, q.nAnim))
            anims.ClearQueue(i);
        else if (q.nAnim != anims.GetNextAnim(i))
        {
            if (q.bLoop)
                anims.QueueAnimLoop(q.nAnim, q.fSpeed, i, q.nFlags, q.fWeight);
            else
                anims.QueueAnim(q.nAnim, q.fSpeed, i, q.nFlags, q.fWeight);
        }
    }
    if (bSwitchWeapon && nRows > kSwitchWeaponRow)
        anims.SetFadeTimes(kSwitchWeaponRow, kSwitchWeaponFade, kSwitchWeaponFade);
}
} // namespace PersoAnimState

// Posting script messages and the pending-message queries.
#include "engine/media/script/ScriptPostMessage.h"

#include "engine/media/script/ScriptMachine.h"
#include "engine/media/script/ScriptMessageStack.h"
#include "engine/media/script/ScriptTriggers.h"
#include "engine/scene/instance/KelvarInstance.h"
#include "engine/scene/world/KelvarWorld.h"

namespace
{
SScriptPostRecord s_Record; // main thread only, like every script call

// Whether this peer reports messages about the instance (kind 0: the host, or no session).
bool Reports(uint8_t nKind, uint32_t nInstance)
{
    // A set-variable message has no instance, so nInstance is ignored and the peer id decides. An
    // unassigned peer (254) does not report.
    if (nKind == e_ScriptSetVariable)
    {
        const uint8_t nPeer = ScriptNetGetLocalPeerId();
        return nPeer == kScriptPeerHost || nPeer == kScriptPeerNone;
    }
    if (!g_pKelvarWorld)
        return false;
    // Only the index bits of the identifier select the instance; the bits outside the mask are
    // dropped. An index that yields no instance counts as not reported.
    const CKelvarInstance* p = g_pKelvarWorld->GetInstance(int32_t(nInstance & kScriptIndexMask));
    return p && (p->m_nFlags & kInstanceFlagReportsScript);
}

void Post(uint8_t nKind, const int32_t* pPayload, uint32_t nInstance)
{
    // Direct mode comes before the Reports test, so a message is applied here even if the instance
    // lacks the reporting flag or no world exists.
    if (ScriptNetIsDirectMode())
    {
        ScriptApplyMessage(nKind, pPayload);
        return;
    }
    if (Reports(nKind, nInstance))
        ScriptNetQueue(nKind, pPayload);
}

void PostIdentifier(uint8_t nKind, uint32_t nA, uint32_t nInstance)
{
    const int32_t p[3] = {int32_t(nA), int32_t(nInstance), 0};
    Post(nKind, p, nInstance);
}
} // namespace

void ScriptPostMessage(int32_t nVariable, uint64_t nValue)
{
    s_Record.m_nLastVariable = nVariable;
    s_Record.m_nLastValue = nValue;
    ++s_Record.m_nCount;
    // The cast keeps the low half of the value while the record above keeps all of it: 0x100000005
    // is recorded whole but posted as 5.
    ScriptPostMessageId(100, nVariable, int32_t(uint32_t(nValue)), -1);
}

void ScriptPostMessageId(uint32_t nId, int32_t nA, int32_t nB, int32_t nC)
{
    const int32_t p[3] = {nA, nB, nC};
    switch (nId)
    {
    case 100:
        Post(e_ScriptSetVariable, p, 0);
        break;
    case 101:
        // The instance travels twice: inside the payload as its third word, and as the argument
        // that Reports checks.
        Post(e_ScriptVolumeEnter, p, uint32_t(nC));
        break;
    case 102:
        Post(e_ScriptVolumeLeave, p, uint32_t(nC));
        break;
    case 103:
        Post(e_ScriptVolumeIn, p, uint32_t(nC));
        break;
    default:
        break; // no sender for this id
    }
}

bool ScriptQueryMessageId(uint32_t nId, int32_t nA, int32_t nB, int32_t nC)
{
    const int32_t p[3] = {nA, nB, nC};
    switch (nId)
    {
    case 100:
        return ScriptNetCountPending(e_ScriptSetVariable, p, 3) > 0;
    case 101:
        // Comparing counts gives the net effect of what is queued. Two Enter and one Leave give 2
        // > 1, so 101 holds and 102 does not; with equal counts neither holds.
        return ScriptNetCountPending(e_ScriptVolumeEnter, p, 3) > ScriptNetCountPending(e_ScriptVolumeLeave, p, 3);
    case 102:
        return ScriptNetCountPending(e_ScriptVolumeLeave, p, 3) > ScriptNetCountPending(e_ScriptVolumeEnter, p, 3);
    case 103:
    {
        const int32_t nIn = ScriptNetLastPendingPosition(e_ScriptVolumeIn, p, 3);
        const int32_t nEnter = ScriptNetLastPendingPosition(e_ScriptVolumeEnter, p, 3);
        // Position 0 means nothing is pending, and a smaller position is a more recent message. In
        // at 1 with Enter at 3 gives true; In at 2 with Enter at 1 gives false.
        return nIn > 0 && (nEnter == 0 || nIn < nEnter);
    }
    default:
        return false;
    }
}

void ScriptPostPersoEnter(uint32_t nVolume, uint32_t nInstance)
{
    PostIdentifier(e_ScriptPersoEnter, nVolume, nInstance);
}

void ScriptPostPersoIn(uint32_t nVolume, uint32_t nInstance)
{
    PostIdentifier(e_ScriptPersoIn, nVolume, nInstance);
}

void ScriptPostPersoLeave(uint32_t nVolume, uint32_t nInstance)
{
    PostIdentifier(e_ScriptPersoLeave, nVolume, nInstance);
}

void ScriptPostCollisionPress(uint32_t nCollision, uint32_t nInstance)
{
    PostIdentifier(e_ScriptPersoPress, nCollision, nInstance);
}

void ScriptPostCollisionIn(uint32_t nCollision, uint32_t nInstance)
{
    PostIdentifier(e_ScriptPersoCollisionIn, nCollision, nInstance);
}

void ScriptPostCollisionUnpress(uint32_t nCollision, uint32_t nInstance)
{
    PostIdentifier(e_ScriptPersoUnpress, nCollision, nInstance);
}

void ScriptPostObjectState(uint32_t nKind, uint32_t nObject, uint32_t nBits)
{
    // The range test keeps other kinds out and makes the later narrowing to uint8_t lossless.
    // Unlike Post, this path does not consult Reports, so in deferred mode the message is queued
    // on whichever peer calls.
    if (nKind < e_ScriptClearObjectState || nKind > e_ScriptTestObjectBits)
        return;
    const int32_t p[3] = {int32_t(nObject), int32_t(nBits), 0};
    if (ScriptNetIsDirectMode())
        ScriptApplyMessage(nKind, p);
    else
        ScriptNetQueue(uint8_t(nKind), p);
}

bool ScriptPersoEnterPending(uint32_t nVolume, uint32_t nInstance)
{
    // Only volume and instance are compared; the third word that PostIdentifier sets to 0 plays no
    // part in the match.
    const int32_t p[2] = {int32_t(nVolume), int32_t(nInstance)};
    return ScriptNetCountPending(e_ScriptPersoEnter, p, 2) > ScriptNetCountPending(e_ScriptPersoLeave, p, 2);
}

bool ScriptPersoLeavePending(uint32_t nVolume, uint32_t nInstance)
{
    const int32_t p[2] = {int32_t(nVolume), int32_t(nInstance)};
    return ScriptNetCountPending(e_ScriptPersoLeave, p, 2) > ScriptNetCountPending(e_ScriptPersoEnter, p, 2);
}

void ScriptLeaveAllVolumes(uint32_t nInstance)
{
    const uint32_t nVolumes = ScriptGetProgram().m_nVolumeCount;
    // In deferred mode a posted leave does not change the volume yet, so the containment test
    // alone would post it again on a second call. With one leave and no enter queued, 1 > 0 makes
    // the leave pending and the volume is skipped.
    for (uint32_t v = 0; v < nVolumes; ++v)
        if ((ScriptVolumeContains(v, nInstance) || ScriptPersoEnterPending(v, nInstance)) &&
            !ScriptPersoLeavePending(v, nInstance))
            ScriptPostPersoLeave(v, nInstance);
}

const SScriptPostRecord& GetScriptPostRecord()
{
    return s_Record;
}

void ResetScriptPostRecord()
{
    s_Record = SScriptPostRecord();
}

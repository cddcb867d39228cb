// The script volumes' events, queries and stamps on the script machine.
#include "engine/media/script/ScriptVolumeEvents.h"

#include "engine/foundation/debug/Log.h"
#include "engine/media/script/ScriptMachine.h"
#include "engine/media/script/ScriptPostMessage.h"
#include "engine/media/script/ScriptTriggers.h"
#include "engine/scene/contact/GroundContact.h"
#include "engine/scene/instance/ScriptVolume.h"

namespace
{
constexpr int kStampKinds = 3; // e_ScriptStamp_Entered, _Inside, _Left

// Holds only the latest stamp of each kind for one (volume, instance) pair: stamping a kind again
// overwrites its order and time, so there is no history.
struct SStampPair
{
    uint32_t m_nVolume = 0, m_nInstance = 0;
    bool m_bUsed = false;
    uint64_t m_aOrder[kStampKinds] = {}; // 0 never stamped
    uint32_t m_aTime[kStampKinds] = {};
};

// Null draws nothing. Installing or removing the events object leaves this pointer alone; only
// SetScriptVolumeDebugLine changes it.
FScriptVolumeDebugLine s_pfnDebugLine = nullptr; // main thread

class CScriptVolumeEvents final : public IScriptVolumeEvents
{
public:
    void DrawDebugLine(const SVec3& vFrom, const SVec3& vTo) override
    {
        if (s_pfnDebugLine)
            s_pfnDebugLine(vFrom, vTo);
    }
    void PostEvent(int32_t nCode, int32_t nVolumeInstance, int32_t nScriptObject, int32_t nMover) override
    {
        // Any other code is dropped silently. The range test needs the three event codes to stay
        // consecutive, with Entered lowest and Inside highest.
        if (nCode >= e_ScriptVolume_Entered && nCode <= e_ScriptVolume_Inside)
            ScriptPostMessageId(uint32_t(nCode), nVolumeInstance, nScriptObject, nMover);
    }
    bool QueryEvent(int32_t nCode, int32_t nVolumeInstance, int32_t nScriptObject, int32_t nMover) override
    {
        // The range test comes first, so an unknown code answers false without a look at the
        // pending messages.
        return nCode >= e_ScriptVolume_Entered && nCode <= e_ScriptVolume_Inside &&
               ScriptQueryMessageId(uint32_t(nCode), nVolumeInstance, nScriptObject, nMover);
    }
    bool Contains(int32_t nScriptObject, int32_t nMover) override
    {
        return ScriptVolumeContains(uint32_t(nScriptObject), uint32_t(nMover));
    }
    void PostPersoEnter(int32_t nScriptObject, int32_t nMover) override
    {
        ScriptPostPersoEnter(uint32_t(nScriptObject), uint32_t(nMover));
    }
    bool PersoEnterPending(int32_t nScriptObject, int32_t nMover) override
    {
        return ScriptPersoEnterPending(uint32_t(nScriptObject), uint32_t(nMover));
    }
    bool EnteredAfterLeft(int32_t nScriptObject, int32_t nMover) override
    {
        // Asks without creating, so a query never uses up a table entry. A kind never stamped has
        // order 0: entered at order 7 and never left gives 7 > 0, true; a later leave at order 9
        // makes it false. With neither stamped, both this and LeftAfterEntered are false.
        const SStampPair* p = Find(nScriptObject, nMover, false);
        return p && p->m_aOrder[Slot(e_ScriptStamp_Entered)] > p->m_aOrder[Slot(e_ScriptStamp_Left)];
    }
    bool LeftAfterEntered(int32_t nScriptObject, int32_t nMover) override
    {
        const SStampPair* p = Find(nScriptObject, nMover, false);
        return p && p->m_aOrder[Slot(e_ScriptStamp_Left)] > p->m_aOrder[Slot(e_ScriptStamp_Entered)];
    }
    void Stamp(int32_t nKind, int32_t nScriptObject, int32_t nMover) override
    {
        // Slot turns the kind into an array index unchecked, so a kind outside the range must stop
        // here or it would write outside the pair's arrays.
        if (nKind < e_ScriptStamp_Entered || nKind > e_ScriptStamp_Left)
            return;
        SStampPair* p = Find(nScriptObject, nMover, true);
        if (!p)
            return;
        // The counter decides which stamp is later, since two stamps made at the same script time
        // could not be told apart by m_aTime. It is incremented before use, so the first stamp
        // gets 1 and 0 keeps meaning never stamped.
        p->m_aOrder[Slot(nKind)] = ++m_nOrder;
        p->m_aTime[Slot(nKind)] = ScriptGetTime();
    }

    // Returns the entry of a pair, or null when it is absent and bCreate is false or the table is
    // full. The pointer leads into m_aPairs, and its content is wiped by the next Forget, which
    // any later call here can trigger, a plain query included.
    SStampPair* Find(int32_t nVolume, int32_t nInstance, bool bCreate)
    {
        // Stamps belong to the program that was running when they were made.
        const SScriptProgram& program = ScriptGetProgram();
        // A program is recognised by the address and the count of its volume table; a change in
        // either drops every stamp.
        if (program.m_pVolumes != m_pProgramVolumes || program.m_nVolumeCount != m_nProgramVolumes)
        {
            // Forget also clears the remembered table and count, so the new ones have to be stored
            // after it. m_nOrder keeps counting, as only the relation between orders matters.
            Forget();
            m_pProgramVolumes = program.m_pVolumes;
            m_nProgramVolumes = program.m_nVolumeCount;
        }
        // Both ids are masked before comparing and storing, so ids that differ only above the low
        // 24 bits share an entry: 0x05000012 and 0x12 both become 0x12.
        const uint32_t v = uint32_t(nVolume) & kScriptIndexMask, i = uint32_t(nInstance) & kScriptIndexMask;
        SStampPair* pFree = nullptr;
        // One pass looks for the pair and remembers the first unused entry. Entries are not
        // released singly, only all together by Forget, so the table fills up over the life of a
        // program.
        for (SStampPair& pair : m_aPairs)
        {
            if (pair.m_bUsed && pair.m_nVolume == v && pair.m_nInstance == i)
                return &pair;
            if (!pair.m_bUsed && !pFree)
                pFree = &pair;
        }
        if (!bCreate)
            return nullptr;
        if (!pFree)
        {
            // Reported once until the next Forget, as a full table would otherwise log at every
            // stamp of a new pair. Pairs already in the table can still be stamped.
            if (!m_bFullReported)
                LogPrintf("Script volumes: the %d stamped (volume, instance) pairs are in use; volume %u and "
                          "instance %u are not stamped\n", kScriptVolumeStampPairs, v, i);
            m_bFullReported = true;
            return nullptr;
        }
        pFree->m_bUsed = true;
        pFree->m_nVolume = v;
        pFree->m_nInstance = i;
        return pFree;
    }
    // Maps a kind to its array index: 4, 5 and 6 become 0, 1 and 2. The caller checks the range
    // first.
    static int Slot(int32_t nKind) { return nKind - e_ScriptStamp_Entered; }
    void Forget()
    {
        for (SStampPair& pair : m_aPairs)
            pair = SStampPair();
        m_pProgramVolumes = nullptr;
        m_nProgramVolumes = 0;
        m_bFullReported = false;
    }

private:
    SStampPair m_aPairs[kScriptVolumeStampPairs];
    uint64_t m_nOrder = 0;
    const SScriptVolume* m_pProgramVolumes = nullptr;
    uint32_t m_nProgramVolumes = 0;
    bool m_bFullReported = false;
};

CScriptVolumeEvents s_Events; // main thread only

// A character standing on a polygon-collision script volume: the ground contact's enter, stay and leave
// become the player's press, stay-on and release of the trigger collision the volume names (message kinds
// 10, 11 and 12), about the character's instance.
void GroundScriptMessage(int32_t nMessage, int32_t nScriptObject, int32_t nInstance)
{
    // Negative ids mean nothing to post; the casts below would turn -1 into 4294967295.
    if (nScriptObject < 0 || nInstance < 0)
        return;
    switch (nMessage)
    {
    case e_GroundScript_Enter:
        ScriptPostCollisionPress(uint32_t(nScriptObject), uint32_t(nInstance));
        break;
    case e_GroundScript_Stay:
        ScriptPostCollisionIn(uint32_t(nScriptObject), uint32_t(nInstance));
        break;
    case e_GroundScript_Leave:
        ScriptPostCollisionUnpress(uint32_t(nScriptObject), uint32_t(nInstance));
        break;
    default:
        break;
    }
}
} // namespace

void SetScriptVolumeDebugLine(FScriptVolumeDebugLine pfnLine)
{
    s_pfnDebugLine = pfnLine;
}

void InstallScriptVolumeEvents()
{
    // The table is emptied before the object is published, so no stamp from an earlier
    // installation can be read through it.
    s_Events.Forget();
    SetScriptVolumeEvents(&s_Events);
    SetGroundScriptHandler(&GroundScriptMessage);
}

void RemoveScriptVolumeEvents()
{
    // The hooks are withdrawn only while this object is the installed one. If another has taken
    // its place, both hooks stay as they are, and just the stamps here are dropped.
    if (GetScriptVolumeEvents() == &s_Events)
    {
        SetScriptVolumeEvents(nullptr);
        SetGroundScriptHandler(nullptr);
    }
    s_Events.Forget();
}

bool GetScriptVolumeStampTime(int32_t nKind, int32_t nVolume, int32_t nInstance, uint32_t* pTime)
{
    if (nKind < e_ScriptStamp_Entered || nKind > e_ScriptStamp_Left)
        return false;
    const SStampPair* p = s_Events.Find(nVolume, nInstance, false);
    // The order is tested, not the time, because a time of 0 can belong to a real stamp. On false
    // *pTime is left untouched; pTime may be null when only the existence matters.
    if (!p || !p->m_aOrder[CScriptVolumeEvents::Slot(nKind)])
        return false;
    if (pTime)
        *pTime = p->m_aTime[CScriptVolumeEvents::Slot(nKind)];
    return true;
}

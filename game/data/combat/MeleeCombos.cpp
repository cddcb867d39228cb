/*
 * Turns the enciphered combo XML into sets of attack records and picks the records that may come
 * next in a fight. Load empties the table and appends one set per element, and ReadAttack fills
 * each record in place, so file order becomes index order. FindComboSetIndex turns a name into a
 * set index, which goes into a query; FindMatchingAttacks then runs Matches on each attack of that
 * set and writes the accepted indices into the caller's array. A file-level pointer, set by the
 * constructor, lets other code reach the table.
 */
#include "game/data/combat/MeleeCombos.h"

#include "engine/foundation/math/Angles.h"
#include "game/data/database/DataMessage.h"
#include "game/data/database/EncipheredFiles.h"
#include "game/data/database/NameTables.h"
#include "game/data/database/StringId.h"
#include "platform/process/CallTrace.h"

#include <tinyxml2.h>

#include <cstring>

namespace
{
CMeleeCombosXML* s_pMeleeCombos = nullptr; // main thread


// strnlen stops at 63 characters, so longer text is cut without a message. The type id is hashed
// from the cut text: two types that agree in their first 63 characters share one id.
std::string CutType(const char* pText)
{
    return std::string(pText, strnlen(pText, SComboAttack::kTypeCapacity - 1));
}

// On failure tinyxml2 leaves fOut as it was, so a missing or unreadable attribute keeps the
// record's default.
bool ReadFloat(const tinyxml2::XMLElement* p, const char* pName, float& fOut)
{
    return p->QueryFloatAttribute(pName, &fOut) == tinyxml2::XML_SUCCESS;
}

bool ReadInt(const tinyxml2::XMLElement* p, const char* pName, int32_t& nOut)
{
    // Reading into a local leaves nOut at its default unless the whole query succeeds.
    int n = 0;
    if (p->QueryIntAttribute(pName, &n) != tinyxml2::XML_SUCCESS)
        return false;
    nOut = n;
    return true;
}

// An optional bool attribute: kept when absent.
void ReadBool(const tinyxml2::XMLElement* p, const char* pName, bool& bOut)
{
    if (const char* pText = p->Attribute(pName))
        bOut = ParseBool(pText);
}

// The comparison is exact and case-sensitive; any unknown text falls through to a short press.
int32_t PressType(const char* pText)
{
    if (std::strcmp(pText, "LONG_PRESS") == 0)
        return e_LongPress;
    if (std::strcmp(pText, "SHORT_LONG_PRESS") == 0)
        return e_ShortLongPress;
    return e_ShortPress;
}

// The elements of one attack in their order; false where a required attribute ends the reading.
bool ReadAttack(SComboAttack& a, const tinyxml2::XMLElement* pAttack)
{
    // Every child element is optional, but once present it must carry its required attributes. An
    // early false keeps what was read so far and leaves all later elements at their defaults.
    if (const tinyxml2::XMLElement* p = pAttack->FirstChildElement("params"))
    {
        const char* pType = p->Attribute("type");
        if (!pType)
            return false;
        a.sType = CutType(pType);
        a.nTypeId = HashStringId(a.sType.c_str());
        if (!ReadInt(p, "anim", a.nAnim) || !ReadInt(p, "animMover", a.nAnimMover))
            return false;
        const char* pPress = p->Attribute("pressType");
        if (!pPress)
            return false;
        a.nPressType = PressType(pPress);
        ReadBool(p, "runAttack", a.bRunAttack);
        ReadBool(p, "rushAttack", a.bRushAttack);
    }
    for (const tinyxml2::XMLElement* p = pAttack->FirstChildElement("follow_anim"); p;
         p = p->NextSiblingElement("follow_anim"))
    {
        // Set inside the loop, so the kind changes from the default attack-type follow only if at
        // least one follow_anim exists.
        a.nFollowKind = e_FollowAnimation;
        SComboFollowAnim follow;
        const bool bRead = ReadInt(p, "anim", follow.nAnim) && ReadFloat(p, "startTime", follow.fStartTime) &&
                           ReadFloat(p, "endTime", follow.fEndTime);
        // Stored before the check, so an entry with a missing value stays in the list with the
        // default -1 in the fields not read.
        a.followAnims.push_back(follow);
        if (!bRead)
            return false;
    }
    if (const tinyxml2::XMLElement* p = pAttack->FirstChildElement("follow_type"))
    {
        // Read after follow_anim, so this kind wins when an attack has both; Matches then ignores
        // the animation list.
        a.nFollowKind = e_FollowAttackType;
        const char* pType = p->Attribute("type");
        if (!pType)
            return false;
        a.sFollowType = CutType(pType);
        a.nFollowTypeId = HashStringId(pType);
    }
    if (const tinyxml2::XMLElement* p = pAttack->FirstChildElement("timers"))
    {
        if (!ReadFloat(p, "comboTime", a.fComboTime) || !ReadFloat(p, "AngleCorrectionTime", a.fAngleCorrectionTime))
            return false;
        ReadFloat(p, "CanRunTime", a.fCanRunTime);
    }
    // Matches relies on these four values. Without the element fAngleDelta stays 0, which narrows
    // the stick sector to a single direction.
    if (const tinyxml2::XMLElement* p = pAttack->FirstChildElement("npc_position"))
    {
        if (!ReadFloat(p, "distMin", a.fDistMin) || !ReadFloat(p, "distMax", a.fDistMax) ||
            !ReadFloat(p, "angleBase", a.fAngleBase) || !ReadFloat(p, "angleDelta", a.fAngleDelta))
            return false;
    }
    if (const tinyxml2::XMLElement* p = pAttack->FirstChildElement("hit"))
    {
        // The two hit times are optional and stay -1 when absent, while the three scales below are
        // required.
        ReadFloat(p, "startTime", a.fHitStartTime);
        ReadFloat(p, "endTime", a.fHitEndTime);
        if (!ReadFloat(p, "stoppingPowerScale", a.fStoppingPowerScale) ||
            !ReadFloat(p, "penetrationPowerScale", a.fPenetrationPowerScale) ||
            !ReadFloat(p, "damageScale", a.fDamageScale))
            return false;
        ReadBool(p, "removeHelmet", a.bRemoveHelmet);
        ReadFloat(p, "staminaMultiplier", a.fStaminaMultiplier);
    }
    // The mere presence of the element counts. It is tested last, so an attack whose reading
    // stopped earlier does not get the flag.
    if (pAttack->FirstChildElement("reset_combo_timer"))
        a.bResetComboTimer = true;
    return true;
}
} // namespace

// Each test rejects on its own, so the cheap comparisons come before the angle and distance work.
// The query's angles must be in radians, while the record's are in degrees.
bool SComboAttack::Matches(const SComboQuery& query) const
{
    if (query.nFollowKind != nFollowKind)
        return false;
    // An attack marked e_ShortLongPress takes either press; the others need the exact press type
    // of the query.
    if (nPressType != e_ShortLongPress && nPressType != query.nPressType)
        return false;
    if (nFollowKind == e_FollowAnimation)
    {
        const float t = query.fCurrentAnimTime;
        bool bFollows = false;
        for (const SComboFollowAnim& follow : followAnims)
        {
            // The same animation may be listed with several windows, so a failed window moves on
            // to the next entry instead of rejecting the attack.
            if (follow.nAnim != query.nCurrentAnim)
                continue;
            // An end that is not after the start means the window wraps round the end of a looping
            // animation. With start 0.8 and end 0.2, times 0.9 and 0.1 pass and 0.5 fails; with
            // equal start and end every time passes.
            const bool bInWindow = follow.fEndTime > follow.fStartTime
                                       ? follow.fStartTime <= t && t <= follow.fEndTime
                                       : t >= follow.fStartTime || t <= follow.fEndTime;
            if (bInWindow)
            {
                bFollows = true;
                break;
            }
        }
        // The other branch compares type ids and the time since the previous attack. ReadAttack
        // does not write the two window limits, so they stay at -1 and 99999 for attacks from the
        // file.
        if (!bFollows)
            return false;
    }
    else if (nFollowTypeId != query.nPreviousTypeId || query.fTimeSincePrevious < fFollowWindowMin ||
             query.fTimeSincePrevious > fFollowWindowMax)
        return false;

    // a1 and a2 are the edges of the allowed sector, turned by the view angle, and fLimit is its
    // full width in radians. A stick inside the sector is no further than that width from either
    // edge. With base 0 and delta 45 the edges are -45 and 45 and the limit is 90: a stick at 30
    // is 75 and 15 away and passes, one at 60 is 105 away from the first edge and fails.
    const float a1 = WrapAngle((fAngleBase - fAngleDelta) * 2.0f * kPi / 360.0f + query.fViewAngle);
    const float a2 = WrapAngle((fAngleBase + fAngleDelta) * 2.0f * kPi / 360.0f + query.fViewAngle);
    const float fLimit = fAngleDelta * 2.0f * 2.0f * kPi / 360.0f;
    if (AngleDistance(query.fStickAngle, a1) > fLimit || AngleDistance(query.fStickAngle, a2) > fLimit)
        return false;

    // Without a target the distance limits do not apply.
    if (query.pTargetPosition)
    {
        float s = 0.0f;
        for (int i = 0; i < 3; ++i)
        {
            const float d = query.pTargetPosition[i] - query.afPosition[i];
            s += d * d;
        }
        // Squares are compared to spare the square root: distances 1 to 2 accept s from 1 to 4,
        // both ends included.
        if (fDistMin * fDistMin > s || s > fDistMax * fDistMax)
            return false;
    }
    return true;
}

CMeleeCombosXML::CMeleeCombosXML(const char* pPath)
{
    TraceCall("CMeleeCombosXML::CMeleeCombosXML");
    // Published before loading, so Get already returns this object while Load runs.
    s_pMeleeCombos = this;
    if (pPath)
        Load(pPath);
}

CMeleeCombosXML::~CMeleeCombosXML()
{
    // A later object may have taken over the pointer; destroying the older one must not clear it.
    if (s_pMeleeCombos == this)
        s_pMeleeCombos = nullptr;
}

CMeleeCombosXML* CMeleeCombosXML::Get()
{
    return s_pMeleeCombos;
}

bool CMeleeCombosXML::Load(const char* pPath)
{
    // Cleared before the file is opened, so a failed reload leaves an empty table rather than the
    // old one.
    m_Sets.clear();
    tinyxml2::XMLDocument doc;
    if (LoadCipheredXML(pPath, doc) != e_CipheredXmlLoaded)
    {
        DataMessage("MeleeCombos : cant find file %s", pPath ? pPath : "(null)");
        return false;
    }
    const tinyxml2::XMLElement* pRoot = doc.FirstChildElement("MeleeCombos");
    if (!pRoot)
        return false;
    for (const tinyxml2::XMLElement* pSet = pRoot->FirstChildElement("ComboSet"); pSet;
         pSet = pSet->NextSiblingElement("ComboSet"))
    {
        // The reference is valid until the next emplace_back on m_Sets, which comes only after
        // this set is complete. A set without a name still takes an index, but no lookup by name
        // finds it.
        SComboSet& set = m_Sets.emplace_back();
        if (const char* pName = pSet->Attribute("name"))
        {
            set.sName = pName;
            set.bNamed = true;
            set.nId = HashStringId(pName);
        }
        for (const tinyxml2::XMLElement* pAttack = pSet->FirstChildElement("attack"); pAttack;
             pAttack = pAttack->NextSiblingElement("attack"))
        {
            // An attack that stops early stays in the set, so the indices keep matching the order
            // in the file.
            if (!ReadAttack(set.attacks.emplace_back(), pAttack))
                DataMessage("MeleeCombos : attack %zu of %s stops at a missing value", set.attacks.size() - 1,
                            set.sName.c_str());
        }
    }
    return true;
}

int32_t CMeleeCombosXML::FindComboSetIndex(const char* pName) const
{
    // The fallback 0 is also the index of the first set, so callers can't tell a miss from a hit
    // on it. With an empty table it is not a valid index for GetComboAttack, which does no range
    // check.
    if (!pName)
        return 0;
    const uint32_t nId = HashStringId(pName);
    for (size_t i = 0; i < m_Sets.size(); ++i)
        if (m_Sets[i].bNamed && m_Sets[i].nId == nId)
            return static_cast<int32_t>(i);
    DataMessage("MeleeCombos : TypeCombo non reconnu %s", pName);
    return 0;
}

const SComboAttack& CMeleeCombosXML::GetComboAttack(int32_t nSet, int32_t nAttack) const
{
    return m_Sets[static_cast<size_t>(nSet)].attacks[static_cast<size_t>(nAttack)];
}

int32_t CMeleeCombosXML::GetComboAttackCount(int32_t nSet) const
{
    return static_cast<int32_t>(m_Sets[static_cast<size_t>(nSet)].attacks.size());
}

void CMeleeCombosXML::FindMatchingAttacks(const SComboQuery& query) const
{
    // The count is zeroed before the other checks, so a caller that passed a count pointer reads 0
    // even when the query is refused.
    if (!query.pResultCount)
        return;
    *query.pResultCount = 0;
    if (query.nComboSet < 0 || query.nComboSet >= GetComboSetCount() || !query.pResults)
        return;
    const SComboSet& set = m_Sets[static_cast<size_t>(query.nComboSet)];
    // The count doubles as the write position. Nothing bounds it here, so pResults needs room for
    // every attack of the set.
    for (size_t i = 0; i < set.attacks.size(); ++i)
        if (set.attacks[i].Matches(query))
            query.pResults[(*query.pResultCount)++] = static_cast<int32_t>(i);
}

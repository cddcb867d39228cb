/*
 * Turns elements of the world description into records: the camp's level steps, attack waves,
 * search objects, movable objects and destructibles. Each reader takes one XML element, checks
 * what the record cannot do without, then walks the children in document order and fills the
 * caller's record. Absent optional attributes leave the record's defaults, so the readers expect a
 * freshly constructed record, and their lists are appended to. Ids are kept as hashes:
 * HashStringId for records and buildings, HashName for NPC and group names. Wave entries also look
 * up the game database's buildings, which have to be loaded before the waves.
 */
#include "game/data/world/CampRecords.h"

#include "engine/foundation/io/Crc32.h"
#include "game/data/database/DataMessage.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/RecordReading.h"
#include "game/data/database/StringId.h"
#include "game/data/database/TextTable.h"

#include <tinyxml2.h>

#include <cstring>
#include <utility>

namespace
{
using tinyxml2::XMLElement;

// Keeps at most nCapacity - 1 bytes, as a fixed buffer with its terminator would: a capacity of 64
// keeps 63. The capacity must be at least 1, since 0 would wrap around to a huge length.
std::string Cut(const char* pText, size_t nCapacity)
{
    return std::string(pText, strnlen(pText, nCapacity - 1));
}

// The text must not be null, as strlen reads it; callers test for that first.
uint32_t NameId(const char* pText)
{
    return HashName(pText, static_cast<int32_t>(std::strlen(pText)));
}
} // namespace

// Takes the last step in document order, not the largest value, so the steps have to be listed in
// rising order.
int32_t CampGlobalDesc::GetMaxLevel() const
{
    return steps.empty() ? 1 : steps.back().maxLevel.Get();
}

bool ReadCampGlobalDesc(CampGlobalDesc& desc, const XMLElement* c)
{
    if (!c)
    {
        DataMessage("CampGlobalDesc not found");
        return false;
    }
    // Read before the steps: when it fails, the steps stay unread and fNpcRespawnTime keeps its
    // default.
    if (c->QueryFloatAttribute("TimeNpcRespawnAfterDeath", &desc.fNpcRespawnTime) != tinyxml2::XML_SUCCESS)
    {
        DataMessage("TimeNpcRespawnAfterDeath not found");
        return false;
    }
    // Lives outside the loop because each step starts where the previous one ended. With
    // "MaxLevel" 10 then 20, the steps become 0 to 10 and 10 to 20.
    int32_t nLevel = 0;
    for (const XMLElement* p = c->FirstChildElement("LevelStep"); p; p = p->NextSiblingElement("LevelStep"))
    {
        SCampLevelStep& step = desc.steps.emplace_back();
        step.level.Set(nLevel);
        // Hashed like the "ID" in ReadAttackWave, so the value can be compared with
        // SAttackWave::nId.
        if (const char* pWave = p->Attribute("EndWave"))
            step.nEndWave = HashStringId(pWave);
        // A failed query leaves nLevel alone, so a step without "MaxLevel" ends at the level it
        // starts from.
        p->QueryIntAttribute("MaxLevel", &nLevel);
        step.maxLevel.Set(nLevel);
    }
    return true;
}

// Two passes, so that an entry made for the building wins even when an any-building entry stands
// before it. Ids are unsigned hashes returned as signed: a valid one can be negative, so test for
// -1 and not for below zero.
int32_t SAttackWave::GetNpcForBuilding(int32_t nBuildingIndex) const
{
    for (const SWaveNpc& npc : npcs)
        if (npc.nBuildingIndex == nBuildingIndex)
            return static_cast<int32_t>(npc.nNpcId);
    for (const SWaveNpc& npc : npcs)
        if (npc.nBuildingIndex == -1)
            return static_cast<int32_t>(npc.nNpcId);
    return -1;
}

bool ReadAttackWave(SAttackWave& wave, const XMLElement* w)
{
    const char* pId = w ? w->Attribute("ID") : nullptr;
    if (!pId)
        return false;
    wave.nId = HashStringId(pId);
    w->QueryFloatAttribute("duration", &wave.fDuration);
    w->QueryFloatAttribute("startDuration", &wave.fStartDuration);
    const CGameDataXML* pData = CGameDataXML::Get();
    for (const XMLElement* p = w->FirstChildElement("WaveNpcDesc"); p; p = p->NextSiblingElement("WaveNpcDesc"))
    {
        const char* pName = p->Attribute("name");
        if (!pName)
            continue;
        SWaveNpc npc;
        npc.nNpcId = NameId(pName);
        // Without this attribute the entry keeps index -1 and serves any building.
        if (const char* pBuilding = p->Attribute("building"))
        {
            const uint32_t nBuildingId = HashStringId(pBuilding);
            npc.nBuildingIndex = -1;
            // Stores the position in the database's building list, not the id. Without a database
            // the loop does not run and the index stays -1.
            for (int32_t i = 0; pData && i < pData->GetBuildingCount(); ++i)
                if (pData->GetBuilding(i)->nId == nBuildingId)
                {
                    npc.nBuildingIndex = i;
                    break;
                }
            // The entry is dropped here, because stored with -1 it would count as an any-building
            // entry.
            if (npc.nBuildingIndex < 0)
            {
                DataMessage("WaveNpcDesc : No building of name %s", pBuilding);
                continue;
            }
        }
        wave.npcs.push_back(npc);
    }
    return true;
}

bool ReadSearchObject(SSearchObjectRecord& r, const XMLElement* s)
{
    const char* pId = s ? s->Attribute("ID") : nullptr;
    if (!pId)
    {
        DataMessage("SearchObject without ID");
        return false;
    }
    r.sId = Cut(pId, kWorldObjectIdCapacity);
    // Hashes the cut id, so ids that differ only after the 63rd byte get the same nId.
    r.nId = HashStringId(r.sId.c_str());
    r.lights.nCount = 0;
    bool bLightsFull = false;
    for (const XMLElement* p = s->FirstChildElement(); p; p = p->NextSiblingElement())
    {
        const char* n = p->Name();
        if (!std::strcmp(n, "Mesh3D"))
        {
            const char* pPath = p->Attribute("Mesh3D");
            int32_t nAnimCount = 0;
            // Both attributes are checked before a mesh is added, so a faulty element leaves no
            // half-filled entry. The path is tested first and is the one reported when both are
            // missing.
            if (!pPath || p->QueryIntAttribute("AnimCount", &nAnimCount) != tinyxml2::XML_SUCCESS)
            {
                recordreading::ReportMissing("SearchObject", r.sId.c_str(), "Mesh3D", pPath ? "AnimCount" : "Mesh3D");
                continue;
            }
            SSearchMesh& mesh = r.meshes.emplace_back();
            mesh.sPath = Cut(pPath, kSearchMeshPathCapacity);
            mesh.nAnimCount = static_cast<uint16_t>(nAnimCount);
            // An animation file is looked for only when there are animations, and its absence is
            // not reported.
            if (mesh.nAnimCount != 0)
                if (const char* pAnim = p->Attribute("AnimFile"))
                    mesh.sAnimFile = Cut(pAnim, kSearchMeshPathCapacity);
        }
        else if (!std::strcmp(n, "TextID"))
            r.textIds.push_back(recordreading::TextId(p, "TextID"));
        else if (!std::strcmp(n, "Tools"))
            ReadTools(r.tools, p);
        else if (!std::strcmp(n, "Light"))
        {
            // std::exchange returns the old flag, so only the first light over capacity gives the
            // message.
            if (r.lights.nCount < SLightList::kCapacity)
                ReadLightAttachment(r.lights.aEntries[r.lights.nCount++], p);
            else if (!std::exchange(bLightsFull, true))
                DataMessage("%s : more than %d Light elements, the others are ignored", r.sId.c_str(),
                            SLightList::kCapacity);
        }
        else if (!std::strcmp(n, "Alarm"))
            ReadAlarmAttachment(r.alarm, p);
        else if (!std::strcmp(n, "Bones"))
            ReadBoneAttachments(r.bones, p);
    }
    return true;
}

bool ReadMoveObject(SMoveObjectRecord& r, const XMLElement* m)
{
    const char* pId = m ? m->Attribute("ID") : nullptr;
    if (!pId)
    {
        DataMessage("MoveObject without ID");
        return false;
    }
    r.sId = Cut(pId, kWorldObjectIdCapacity);
    // Hashes the cut id, as for search objects.
    r.nId = HashStringId(r.sId.c_str());
    for (const XMLElement* p = m->FirstChildElement(); p; p = p->NextSiblingElement())
        if (!std::strcmp(p->Name(), "Info"))
        {
            int32_t nPlayers = 0;
            // Goes through an int because the field has 16 bits; storing only on success keeps the
            // default of 1.
            if (p->QueryIntAttribute("PlayersCount", &nPlayers) == tinyxml2::XML_SUCCESS)
                r.nPlayerCount = static_cast<uint16_t>(nPlayers);
            p->QueryFloatAttribute("Speed", &r.fSpeed);
        }
        else if (!std::strcmp(p->Name(), "Sound"))
        {
            // Tested first so that nLoopSound stays -1 for a sound without "loop".
            if (p->Attribute("loop"))
                r.nLoopSound = recordreading::TextId(p, "loop");
            p->QueryIntAttribute("aggroRadius", &r.nAggroRadius);
        }
    return true;
}

bool ReadDestructibleRecord(SDestructibleRecord& r, const XMLElement* d)
{
    const char* pId = d ? d->Attribute("ID") : nullptr;
    if (!pId)
    {
        DataMessage("Destructible without ID");
        return false;
    }
    // Unlike the two readers above, keeps and hashes the id at full length.
    r.sId = pId;
    r.nId = HashStringId(pId);
    // Points into r.sId, which must not change while the loop runs.
    const char* pRecord = r.sId.c_str();
    r.effects.nCount = 0;
    bool bEffectsFull = false, bSoundsFull = false, bGroupsFull = false;
    for (const XMLElement* p = d->FirstChildElement(); p; p = p->NextSiblingElement())
    {
        const char* n = p->Name();
        if (!std::strcmp(n, "Mesh3D"))
        {
            const char* pPath = p->Attribute("Mesh3D");
            const char* pAnim = p->Attribute("Anim");
            // Here the animation file is required: a mesh lacking either attribute is reported and
            // skipped.
            if (!pPath || !pAnim)
            {
                recordreading::ReportMissing("Destructible", pRecord, "Mesh3D", pPath ? "Anim" : "Mesh3D");
                continue;
            }
            SMeshEntry& mesh = r.meshes.emplace_back();
            mesh.sPath = pPath;
            mesh.sAnimFile = pAnim;
        }
        else if (!std::strcmp(n, "Health"))
        {
            p->QueryFloatAttribute("BaseValue", &r.fBaseHealth);
            p->QueryFloatAttribute("Armor", &r.fArmor);
            p->QueryFloatAttribute("ReducedDamage", &r.fReducedDamage);
        }
        else if (!std::strcmp(n, "AimLock"))
        {
            // The element's presence alone turns this on; without "Height" the height stays -1.
            r.bAimLock = true;
            p->QueryFloatAttribute("Height", &r.fAimLockHeight);
        }
        else if (!std::strcmp(n, "FX"))
        {
            if (r.effects.nCount < SEffectList::kCapacity)
                ReadEffectAttachment(r.effects.aEntries[r.effects.nCount++], p);
            else if (!std::exchange(bEffectsFull, true))
                DataMessage("%s : more than %d FX elements, the others are ignored", pRecord, SEffectList::kCapacity);
        }
        else if (!std::strcmp(n, "Sounds"))
        {
            // The position in this table is the stored nKind, so the order must match
            // SDestructibleSound: a "Destroy" child gives 2. Children of other names are ignored.
            static constexpr const char* kKinds[] = {"Hit", "Damage", "Destroy", "Explosion"};
            for (const XMLElement* s = p->FirstChildElement(); s; s = s->NextSiblingElement())
                for (int32_t k = 0; k < 4; ++k)
                    if (!std::strcmp(s->Name(), kKinds[k]))
                    {
                        // The limit covers all kinds together, not each one.
                        if (r.nSoundCount < SDestructibleRecord::kMaxSounds)
                            r.aSounds[r.nSoundCount++] = SDestructibleSound{k, CTextTable::GetTextId(s->GetText())};
                        else if (!std::exchange(bSoundsFull, true))
                            DataMessage("%s : more than %d sounds, the others are ignored", pRecord,
                                        SDestructibleRecord::kMaxSounds);
                    }
        }
        else if (!std::strcmp(n, "LootList"))
        {
            if (const char* pLoot = p->Attribute("name"))
                r.nLootListId = HashStringId(pLoot);
        }
        else if (!std::strcmp(n, "SpawnNPC"))
        {
            for (const XMLElement* g = p->FirstChildElement("Group"); g; g = g->NextSiblingElement("Group"))
            {
                // An empty group has no text for NameId to measure, so it is passed over.
                if (!g->GetText())
                    continue;
                if (r.nGroupCount < SDestructibleRecord::kMaxGroups)
                    r.anGroups[r.nGroupCount++] = NameId(g->GetText());
                else if (!std::exchange(bGroupsFull, true))
                    DataMessage("%s : more than %d NPC groups, the others are ignored", pRecord,
                                SDestructibleRecord::kMaxGroups);
            }
        }
        else if (!std::strcmp(n, "Explosion"))
        {
            // Presence alone sets the flag; missing attributes keep their defaults, such as 100
            // for fPenetrationPower.
            r.bExplosion = true;
            p->QueryFloatAttribute("Damage", &r.fExplosionDamage);
            p->QueryFloatAttribute("RatioDamagePlayer", &r.fPlayerDamageRatio);
            p->QueryFloatAttribute("RadiusDamageMax", &r.fRadiusDamageMax);
            p->QueryFloatAttribute("RadiusDamage0", &r.fRadiusDamage0);
            p->QueryFloatAttribute("StoppingPower", &r.fStoppingPower);
            p->QueryFloatAttribute("SoundGameplayRadius", &r.fSoundGameplayRadius);
            p->QueryFloatAttribute("PenetrationPower", &r.fPenetrationPower);
        }
    }
    // Skipped meshes or entries over a limit do not fail the record; only a missing "ID" does.
    return true;
}

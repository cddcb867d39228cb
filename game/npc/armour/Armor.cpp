/*
 * Two halves make up a piece of NPC armour. The gameplay half owns the life: a damage message
 * leads it to ask the draw half whether the hit strikes the mesh, and only then does it take its
 * share and rewrite the hit in place. It packs life, heading and flags into a two-byte block, from
 * which the draw half rebuilds the life it shows, breaks pieces off and plays sounds. Loot leaves
 * by two routes: into the corpse if the wearer dies while the armour holds, or onto the ground
 * once it is broken. The draw half reaches back into the gameplay block for that second route, so
 * the constructor links the halves both ways.
 */
#include "game/npc/armour/Armor.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Angles.h"
#include "engine/foundation/math/Random.h"
#include "engine/foundation/text/NameDictionary.h"
#include "engine/scene/anim/MeshSkeleton.h"
#include "engine/scene/contact/WorldQuery.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/instance/RenderRecord.h"
#include "engine/scene/material/Semantic.h"
#include "engine/scene/mesh/MeshTable.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/world/Rasterizer.h"
#include "game/data/characters/GameLevels.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/items/ItemRecords.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/network/EventRecord.h"
#include "game/fx/trails/FxSparkBursts.h"
#include "game/levels/instances/MorvaInstanceEntity.h"
#include "game/levels/instances/MorvaInstanceTable.h"
#include "game/levels/level/GameSounds.h"
#include "game/levels/objects/props/BreakablePieces.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/finishing/FinishMove.h"
#include "game/npc/meshes/CriticInfos.h"
#include "game/npc/meshes/NpcMeshes.h"
#include "game/npc/movement/WalkRun.h"
#include "game/npc/rewards/NpcLoot.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>

namespace
{
constexpr int32_t kDefaultImpactSoundArmor = 138; // six from here
constexpr float kSoundMinDistanceArmor = 600.0f;
constexpr float kSoundAttenuationArmor = 1.5f;
constexpr float kSegmentBackArmor = 500.0f;
constexpr int32_t kRenderFlagsArmor = 0x12;      // as the body it is worn on

// Both halves multiply the described life by this factor, so they agree on the maximum as long as
// they see the same profile level. Without game data the factor is 1 and the described life stands
// unscaled.
float LifeFactorAtProfileLevelArmor()
{
    const CGameDataXML* pData = CGameDataXML::Get();
    return pData ? pData->GetCurve(e_CurveNpcLifeFactor).Evaluate(GetGameLevels().m_nProfileLevel) : 1.0f;
}

// The frame number serves as a stamp for the pose: equal stamps mean the armour was already posed
// in this frame. It stays 0 when there is no rasterizer.
int32_t RenderFrameArmor()
{
    return g_pRasterizer ? g_pRasterizer->m_nFrameCounter : 0;
}

} // namespace

std::set<int32_t>& CGameComponent_Armor::MissingLootBoneTypesLogged()
{
    static std::set<int32_t> s_Logged;
    return s_Logged;
}

int32_t CGameComponent_Armor::FindLootBone(int32_t nHierarchy, const std::string& sBone, int32_t nNpcType)
{
    const int32_t nName = sBone.empty() ? -1 : NameToId(sBone.c_str());
    // Both the hierarchy and the name id must be valid before the lookup; a failure of either ends
    // in the same -1 as a bone that is not found.
    const int32_t nNode = nHierarchy >= 0 && nName >= 0 ? HierarchyFindNode(nHierarchy, nName) : -1;
    // The insert runs only after a failed lookup, and its second member is true only for a type
    // not yet in the set. That is what limits the message to one per NPC type.
    if (nNode < 0 && MissingLootBoneTypesLogged().insert(nNpcType).second)
        LogPrintf("Armor: loot bone %s is not in the armour's skeleton (NPC type %d), its loot drops where the "
                  "armour stands\n",
                  sBone.c_str(), nNpcType);
    return nNode;
}

bool CGameComponent_Armor::BrokenLootPlace(const CMorvaInstance& armour, int32_t nLootBone, const CBreakablePieces& pieces,
                                           float* pAt3)
{
    int32_t anBones[CBreakablePieces::kMaxPieces];
    const int32_t nPieces = pieces.GetPieceBones(anBones, CBreakablePieces::kMaxPieces);
    bool bCarried = false;
    // A negative loot bone skips the scan, so bCarried stays false and the caller is not made to
    // wait for a piece.
    for (int32_t i = 0; i < nPieces && nLootBone >= 0; ++i)
        bCarried = bCarried || anBones[i] == nLootBone;
    if (bCarried && pieces.GetBoneAlpha(nLootBone) >= 0.5f)
        return false; // wait for the piece to fade halfway
    // The armour's own position is the fallback; it stays in place when the bone is -1, the
    // matrices are absent or the index lies past their count.
    pAt3[0] = armour.m_vPosition.x, pAt3[1] = armour.m_vPosition.y, pAt3[2] = armour.m_vPosition.z;
    if (nLootBone >= 0 && armour.m_pBoneMatrices && nLootBone < armour.m_nMatrixCount)
    {
        // Each bone has 12 floats, three rows of four, with the translation at the end of each
        // row. Bone 2 starts at float 24, so its position is read from floats 27, 31 and 35.
        const float* m = &armour.m_pBoneMatrices[12 * nLootBone];
        pAt3[0] = m[3], pAt3[1] = m[7], pAt3[2] = m[11];
    }
    return true;
}

int32_t SArmorLootEntry::RollCount() const
{
    if (nMinCount == nMaxCount)
        return nMinCount;
    // The + 1 lets the maximum itself come up: 2 and 4 give 2, 3 or 4. A minimum above the maximum
    // falls through to 0, which callers treat as no loot.
    if (nMinCount < nMaxCount)
        return RandomRange(nMinCount, nMaxCount + 1);
    return 0;
}

SArmorDesc SArmorDesc::FromParams(const SNpcParams& p)
{
    SArmorDesc d;
    if (const char* s = p.Text("file"))
        d.sMesh = s;
    if (const char* s = p.Text("physicBone"))
        d.sLootBone = s;
    d.fLife = p.Float("life", 1.0f);
    d.fPenetrationMin = p.Float("penetrationMin", 1.0f);
    d.fPenetrationMax = p.Float("penetrationMax", 10.0f);
    d.fStoppingPowerOffset = p.Float("stoppingPowerOffset", 0.0f);
    // Any nonzero value is stored as 1, so the flags hold just 0 or 1.
    d.bAllowRun = p.Int("allowRun", 1) != 0 ? 1 : 0;
    d.bAllowFinish = p.Int("allowFinish", 1) != 0 ? 1 : 0;
    d.nBreakSoundFirst = p.Int("soundBreakIdStart", -1);
    d.nBreakSoundLast = p.Int("soundBreakIdEnd", -1);
    for (const SNpcParams& e : p.List("loot"))
    {
        SArmorLootEntry entry;
        // The byte is reinterpreted as signed, so the default 255 becomes -1. An entry without
        // limits is thus [-1, -1], which matches no percentage from 0 up, while limits of 0 to 100
        // pass unchanged.
        entry.nLifeMin = int8_t(uint8_t(e.Int("lifeMin", 255)));
        entry.nLifeMax = int8_t(uint8_t(e.Int("lifeMax", 255)));
        entry.nObject = int16_t(e.Int("item", -1));
        entry.nMinCount = uint8_t(e.Int("minNb", 0));
        entry.nMaxCount = uint8_t(e.Int("maxNb", 0));
        d.loot.push_back(entry);
    }
    return d;
}

const SArmorLootEntry* SArmorDesc::LootEntryFor(float fPercentage) const
{
    // Both ends are inclusive and list order decides overlaps: at 25 percent, [0, 25] listed
    // before [25, 100] wins. The comparison uses fractions, so 33.5 falls between [0, 33] and [34,
    // 100] and finds nothing.
    for (const SArmorLootEntry& e : loot)
        if (float(e.nLifeMin) <= fPercentage && fPercentage <= float(e.nLifeMax))
            return &e;
    return nullptr;
}

// With limits 1 and 10, a hit of damage 30 and penetration 5 on armour with 20 life leaves the
// armour at 0 and the hit at 0: the 10 points left over are swallowed, not passed on. At
// penetration 12 the armour also ends at 0, but the hit keeps its full 30.
void CGameComponent_Armor::AbsorbDamage(const SArmorDesc& desc, float& fCurrent, HitInfo& hit)
{
    const float p = hit.m_fPenetration;
    if (p < desc.fPenetrationMin)
    {
        hit.m_fDamage = 0.0f;
    }
    else
    {
        fCurrent = std::max(0.0f, fCurrent - hit.m_fDamage);
        if (p <= desc.fPenetrationMax)
            hit.m_fDamage = 0.0f;
    }
    // The stopping power drops in all three cases, even when the hit was too weak to cost the
    // armour any life.
    hit.m_fStoppingPower -= desc.fStoppingPowerOffset;
}

uint8_t CGameComponent_Armor::LifeBits(float fCurrent, float fMaximum)
{
    // Written as a negated comparison so that a NaN maximum also ends here, before the division.
    if (!(fMaximum > 0.0f))
        return 0;
    const float f = std::clamp(fCurrent / fMaximum, 0.0f, 1.0f);
    // Truncation makes half life 63, since 0.5 x 127 is 63.5. A life of 0.5 percent would truncate
    // to 0 and read as broken on the receiving side, hence the step up to 1 below.
    uint8_t n = uint8_t(int32_t(f * 127.0f) & kLifeMask);
    if (n == 0 && fCurrent > 0.0f)
        n = 1; // a surviving armour never shows 0
    return n;
}

uint8_t CGameComponent_Armor::HeadingBits(const float* v)
{
    // Height is dropped first, so a steep push still gives the heading of its horizontal part. A
    // push with no horizontal part skips the division by zero.
    Vector3 d{v[0], 0.0f, v[2]};
    const float l = std::sqrt(d.x * d.x + d.z * d.z);
    if (l > 0.0f)
        d.x /= l, d.z /= l;
    const float h = HeadingFromDirection(d);
    // The divisor lies just above a full turn, which keeps the result below 100. A heading of 3.0
    // gives 47.69, cut to 47 and stored as 94; the largest stored value, 198, still fits the byte.
    // Bit 0 stays clear for the loot-pending flag.
    const int32_t n = std::clamp(int32_t(h / 6.29f * 100.0f), 0, 99);
    return uint8_t(n << 1);
}

// ---- presentation ----

class CGameComponent_Armor::CDrawClass : public CGC_DrawInterface
{
public:
    explicit CDrawClass(const SArmorDesc& desc) : m_Desc(desc) { SetNetworkData(m_aBlock, 2); }
    // The pieces were set up on the instance, so they are released while it still exists and
    // before it leaves the world.
    ~CDrawClass() override
    {
        m_Pieces.Release();
        LeaveWorld();
    }

    // Starts a new life for a pooled NPC: full life bits, loot pending, nothing gone or taken. The
    // instance is loaded on the first call and kept afterwards, and it must exist before the
    // pieces are reset.
    void Reset() override
    {
        m_aBlock[0] = kLifeMask;
        m_aBlock[1] = kLootPendingBit;
        m_fShownLife = 1.0f;
        m_fShownMaximum = m_Desc.fLife;
        EnsureInstance();
        m_Pieces.Reset();
        m_bGone = m_bTaken = 0;
    }

    // Back in the pool: out of the sector lists until the wearer shows again.
    void Deactivate() override
    {
        if (m_pInstance)
            m_pInstance->UnlinkFromCell();
    }

    // The life is decoded from the block against the scaled maximum: with a described life of 200,
    // a factor of 1.5 and 63 life bits it is 63 / 127 x 300, about 148.8. The visuals run before
    // the loot test, which reads the fade of the pieces they have just updated. Loot is dropped
    // only where the wearer is simulated.
    void Update() override
    {
        m_fShownMaximum = m_Desc.fLife * LifeFactorAtProfileLevelArmor();
        m_fShownLife = float(m_aBlock[0] & kLifeMask) / 127.0f * m_fShownMaximum;
        UpdateArmorVisual();
        if (GetEntity() && GetEntity()->IsSimulatedHere())
            DropBrokenArmorLoot();
    }

    // Answers are written into the sender's payload. The finish veto only ever writes 0, so
    // several armours can answer the same question without one lifting another's refusal.
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        if (nId == kMessageArmorLife && pPayload && nLength >= 4)
            std::memcpy(pPayload, &m_fShownLife, 4);
        else if (nId == e_DrawFinishVeto && pPayload && nLength >= 1 && m_fShownLife > 0.0f && !m_Desc.bAllowFinish &&
                 !m_bGone && !m_bTaken)
            *static_cast<uint8_t*>(pPayload) = 0;
    }

    // Whether the hit's segment strikes the armour mesh in this frame's pose.
    bool IsArmorStruck(const HitInfo& hit)
    {
        CMorvaInstance* p = m_pInstance.get();
        auto* pCharacter = dynamic_cast<CGameEntity_Character*>(GetEntity());
        if (!p || p->m_nMesh < 0 || !pCharacter)
            return false;
        // A hit taken before this frame's presentation poses the armour on the body's pose of this frame,
        // built now; when the body keeps none, the stale pose lets the hit through.
        if (m_nPosedFrame != RenderFrameArmor() && !m_bGone && !m_bTaken && pCharacter->GetMesh() &&
            pCharacter->GetMesh()->PoseNow())
            PlaceOnCharacter(*pCharacter, *p);
        // This second test catches the cases where posing was skipped or matched no bone, since
        // the stamp then still holds an older frame.
        if (m_nPosedFrame != RenderFrameArmor())
            return false;
        // Works on a copy of the push, so the hit keeps its original length for the gameplay half.
        // A zero push leaves the segment starting at the middle of the body.
        float d[3] = {hit.m_vImpulse[0], hit.m_vImpulse[1], hit.m_vImpulse[2]};
        const float l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (l > 0.0f)
            d[0] /= l, d[1] /= l, d[2] /= l;
        SBoneQuery q;
        q.fRedDotFactor = 0.8f;
        // The end of the segment is the bone the character reports for this kind of attacker, or
        // the middle of the body when none is found.
        pCharacter->SendDrawMessage(hit.m_bAttackerFlag ? e_DrawCriticBone : e_DrawNoCriticBone, &q, int32_t(sizeof(q)));
        const float fHalf = pCharacter->GetMesh() ? 0.5f * pCharacter->GetMesh()->GetHeightCollide() : 0.0f;
        const SVec3 base(p->m_vPosition.x, p->m_vPosition.y + fHalf, p->m_vPosition.z);
        const SVec3 t = q.bFound ? SVec3(q.aPosition[0], q.aPosition[1], q.aPosition[2]) : base;
        // The start lies 500 units from the middle of the body, against the push: a push along +z
        // puts it at z - 500. As the segment ends at the target point, armour parts beyond that
        // point are not tested.
        const SVec3 s(base.x - kSegmentBackArmor * d[0], base.y - kSegmentBackArmor * d[1], base.z - kSegmentBackArmor * d[2]);
        // The result is a shared global, so it must be cleared first, or a hit left by an earlier
        // query would count as this one. The distance is a fraction of the segment, and 1 is its
        // far end.
        WorldQueryResult.m_nHitState = e_WorldHit_None;
        WorldQueryResult.m_fHitDistance = 1.0f;
        // The armour stays out of the world's own queries; only this test sees it.
        p->m_nFlags &= ~uint32_t(e_InstanceFlag_NoCollision);
        p->CollideSegment(s, t, p->m_nId >= 0 ? uint32_t(p->m_nId) : 0u);
        // The flag goes back on before the first return below; otherwise a missed test would leave
        // the armour visible to the world's own queries.
        p->m_nFlags |= e_InstanceFlag_NoCollision;
        if (WorldQueryResult.m_nHitState != e_WorldHit_Instance)
            return false;
        // Sparks where the segment met the armour, thrown back toward the attacker.
        const float f = WorldQueryResult.m_fHitDistance;
        // Plain interpolation: a fraction of 0.9 puts the sparks nine tenths of the way from the
        // start to the target.
        const float aAt[3] = {s.x + (t.x - s.x) * f, s.y + (t.y - s.y) * f, s.z + (t.z - s.z) * f};
        const float aBack[3] = {-d[0], -d[1], -d[2]};
        SpawnArmorSparks(aAt, aBack);
        return true;
    }

    uint8_t m_aBlock[2] = {kLifeMask, kLootPendingBit};
    float m_fShownLife = 1.0f;
    float m_fShownMaximum = 1.0f;
    uint8_t m_bGone = 0;
    uint8_t m_bTaken = 0;

private:
    void EnsureInstance()
    {
        if (m_bLoaded || m_Desc.sMesh.empty())
            return;
        // Set before the load is tried, so a failed load is not repeated at each Reset. The
        // instance object remains after a failure, which is why other methods test its mesh index
        // as well as the pointer.
        m_bLoaded = 1;
        m_pInstance = std::make_unique<CMorvaInstanceEntity>();
        // One animation row: the armour keeps a skeleton of its own, which the body's bones then pose.
        if (!CMorvaInstanceTable::LoadOwnedInstance(m_pInstance.get(), m_Desc.sMesh.c_str(), 1, 1) ||
            m_pInstance->m_nMesh < 0)
            return;
        m_pSkeleton = std::make_unique<CMeshAnimSkeleton>();
        if (m_pSkeleton->Build(m_pInstance->m_nMesh))
            m_pInstance->m_pSkeleton = m_pSkeleton->Get();
        m_pInstance->m_nFlags |= e_InstanceFlag_NoCollision;
        if (GetEntity())
            m_pInstance->SetEntityNetworkId(GetEntity()->GetNetworkId());
        const int32_t nHierarchy = MeshGetHierarchy(m_pInstance->m_nMesh);
        if (!m_Desc.sLootBone.empty())
        {
            m_nLootBone = FindLootBone(nHierarchy, m_Desc.sLootBone, GetEntity() ? GetEntity()->GetEntityType() : -1);
        }
        // The pieces begin with the unscaled life; UpdateArmorVisual hands them the scaled maximum
        // before each update.
        m_Pieces.Setup(m_pInstance.get(), m_Desc.fLife);
        m_Pieces.SetImpulse(450.0f, 10.0f);
    }

    // Runs the visible life of the armour in order: finished, taken, placed, drawn, broken. Gone
    // and taken both hold until Reset, and either one stops the armour from being submitted.
    void UpdateArmorVisual()
    {
        // The count test keeps an armour without pieces from being marked gone here.
        if (m_Pieces.GetPieceCount() > 0 && m_Pieces.IsFinished())
        {
            m_bGone = 1;
            m_Pieces.Reset();
        }
        if (m_bGone || m_bTaken)
            return;
        if (m_aBlock[0] & kTakenBit)
        {
            m_Pieces.Reset();
            m_bTaken = 1;
            return;
        }
        auto* pCharacter = dynamic_cast<CGameEntity_Character*>(GetEntity());
        CMorvaInstance* p = m_pInstance.get();
        if (!pCharacter || !p || p->m_nMesh < 0)
            return;
        float at[3];
        pCharacter->GetPosition(at);
        // A hit test earlier in the frame may already have placed the armour, and then the work is
        // not done twice.
        if (m_nPosedFrame != RenderFrameArmor())
            PlaceOnCharacter(*pCharacter, *p);
        p->Update(CMorvaInstance::e_UpdateSubmit);
        if (RenderRecord* pItem = p->GetRenderItem())
            SetSemanticValue(EngineSemantic(e_EngineRenderFlags), pItem, &kRenderFlagsArmor);
        m_Pieces.SetMaxLife(m_fShownMaximum);
        // Undoes HeadingBits: a stored 94 is shifted to 47 and becomes about 2.95 radians,
        // slightly less than the 3.0 that went in.
        m_Pieces.SetThrowAngle(float(m_aBlock[1] >> 1) / 100.0f * 6.28f);
        // Comparing the count before and after the update gives one sound per frame, however many
        // pieces broke in it. Both sound ids must be set; 20 and 23 draw from 20 to 23 inclusive.
        const int32_t nBefore = BrokenCount();
        m_Pieces.Update(m_fShownLife);
        if (BrokenCount() > nBefore && m_Desc.nBreakSoundFirst >= 0 && m_Desc.nBreakSoundLast >= 0)
            PlaySound3D(RandomRange(m_Desc.nBreakSoundFirst, m_Desc.nBreakSoundLast + 1), nullptr, 1.0f, 1.0f, at,
                        kSoundMinDistanceArmor, kSoundAttenuationArmor);
    }

public:
    int32_t PieceCount() const { return m_Pieces.GetPieceCount(); }
    int32_t BrokenCount() const
    {
        int32_t n = 0;
        for (int32_t i = 0; i < m_Pieces.GetPieceCount(); ++i)
            n += m_Pieces.GetPiece(i).bBroken ? 1 : 0;
        return n;
    }

private:
    // Every armour bone takes the matrix of the body's bone of the same name, from this frame's pose only.
    void PoseArmorOnCharacter(CGameEntity_Character& character, CMorvaInstance& armour)
    {
        const CGameComponent_MeshInterface* pMesh = character.GetMesh();
        // The frame is stamped only if at least one bone was matched, so an unposed armour is not
        // taken for a current one by the hit test.
        if (pMesh && PoseOnBodyBones(*pMesh, armour) > 0)
            m_nPosedFrame = RenderFrameArmor();
    }

    // At the character, in the world with it, built for this frame and posed on the body's bones.
    void PlaceOnCharacter(CGameEntity_Character& character, CMorvaInstance& armour)
    {
        float at[3];
        character.GetPosition(at);
        // The position has to be set before FollowInWorld, which derives its sector lookup from
        // it. The body instance, when there is one, overrides the character's own position.
        armour.m_vPosition = SVec3(at[0], at[1], at[2]);
        // Placed as the body is (its turn and scale), so that bones without a namesake stay with it.
        if (const CMorvaInstance* pBody = character.GetMesh() ? character.GetMesh()->GetInstance() : nullptr)
        {
            std::copy(pBody->m_aOrientation, pBody->m_aOrientation + 9, armour.m_aOrientation);
            std::copy(pBody->m_aScale, pBody->m_aScale + 3, armour.m_aScale);
            armour.m_vPosition = pBody->m_vPosition;
        }
        FollowInWorld(character, armour);
        armour.Update(CMorvaInstance::e_UpdateBuildItem);
        PoseArmorOnCharacter(character, armour);
    }

    // The armour lives in the world with its wearer: in the world's instance table and linked into the
    // sector under the wearer's chest, moved there every frame. Its no-collision flag keeps it out of the
    // world's own queries (a shot meets the wearer's body, then the armour's own segment test decides).
    void FollowInWorld(CGameEntity_Character& character, CMorvaInstance& armour)
    {
        CKelvarWorld* pWorld = g_pKelvarWorld;
        if (!pWorld)
            return;
        if (m_pWorld != pWorld || armour.m_nId < 0) // first shown, or the world went (which released it)
        {
            // A refused add leaves m_pWorld and the id as they are, so the next placement tries
            // again.
            if (!pWorld->AddInstance(&armour))
                return;
            m_pWorld = pWorld;
        }
        const float fHalf = character.GetMesh() ? 0.5f * character.GetMesh()->GetHeightCollide() : 0.0f;
        const SVec3 vLookup(armour.m_vPosition.x, armour.m_vPosition.y + fHalf, armour.m_vPosition.z);
        const SVec3 vAt = armour.m_vPosition;
        armour.m_vPosition = vLookup; // the sector is looked up at the chest, the instance stands at the feet
        armour.Relink(&vLookup);
        armour.m_vPosition = vAt;
    }

    void LeaveWorld()
    {
        if (!m_pInstance)
            return;
        m_pInstance->UnlinkFromCell();
        // The stored pointer is compared with the current world before it is used, because the
        // world it names may be gone.
        if (m_pWorld && m_pWorld == g_pKelvarWorld && m_pInstance->m_nId >= 0)
            m_pWorld->ReleaseInstance(m_pInstance.get());
        m_pWorld = nullptr;
    }

    // Defined after CGameplayClass, whose complete type it needs to read the life and the pending
    // bit.
    void DropBrokenArmorLoot();

    const SArmorDesc& m_Desc;
    // Declared ahead of m_pInstance so that it is destroyed after it: the instance holds a raw
    // pointer to this skeleton.
    std::unique_ptr<CMeshAnimSkeleton> m_pSkeleton; // the armour's own skeleton, at rest until posed
    std::unique_ptr<CMorvaInstanceEntity> m_pInstance;
    CKelvarWorld* m_pWorld = nullptr; // the world the instance was added to
    CBreakablePieces m_Pieces;
    // Stays 0 when the description names no loot bone, and becomes -1 when the named one is not in
    // the skeleton.
    int32_t m_nLootBone = 0;
    // Starts at -1, which differs even from the 0 that RenderFrameArmor returns without a
    // rasterizer.
    int32_t m_nPosedFrame = -1;
    uint8_t m_bLoaded = 0;

public:
    class CGameplayClass* m_pGameplay = nullptr;
};

// ---- gameplay ----

class CGameComponent_Armor::CGameplayClass : public CGC_GameplayInterface
{
public:
    CGameplayClass(const SArmorDesc& desc, CDrawClass& draw) : m_Desc(desc), m_Draw(draw) { SetNetworkData(m_aBlock, 2); }

    // Life starts unscaled and full; the next Update scales current and maximum together, so it
    // stays full.
    void Reset() override
    {
        m_aBlock[0] = kLifeMask;
        m_aBlock[1] = kLootPendingBit;
        m_fMaximum = m_fCurrent = m_Desc.fLife;
    }

    void Update() override
    {
        RefreshArmorMaxLife();
        // Life bits are rebuilt from the float each time while the taken bit is carried over;
        // plain assignment would forget that the loot was taken.
        m_aBlock[0] = uint8_t((m_aBlock[0] & kTakenBit) | LifeBits(m_fCurrent, m_fMaximum));
    }

    void OnNetworkDataReceived() override
    {
        // The maximum is refreshed first because the received bits are only a share of it. The
        // rescaled current life is then replaced by the decoded one.
        RefreshArmorMaxLife();
        m_fCurrent = float(m_aBlock[0] & kLifeMask) / 127.0f * m_fMaximum;
    }

    void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override
    {
        if (nEventId != CGameComponent_NpcLoot::kEventTaken || !GetEntity() || !GetEntity()->IsSimulatedHere())
            return;
        SLootTakenEvent taken;
        if (!NetworkRecord::ReadExact(pData, nLength, taken, "CGameComponent_Armor"))
            return;
        if (m_aBlock[0] & kTakenBit)
            return;
        // One entry with the taken object is enough to mark the whole armour as taken, and the
        // mark stays until Reset.
        for (const SArmorLootEntry& e : m_Desc.loot)
            if (e.nObject == taken.nObject)
            {
                m_aBlock[0] |= kTakenBit;
                return;
            }
    }

    // Speaks only where the wearer is simulated. The damage message is answered by changing the
    // HitInfo itself, so the sender finds what is left for the NPC. The kill message counts only
    // while the armour holds; a broken one leaves its loot through DropBrokenArmorLoot.
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        CGameEntity* pEntity = GetEntity();
        if (!pEntity || !pEntity->IsSimulatedHere() || !pPayload)
            return;
        if (nId == e_MsgMayRun && nLength >= 1)
        {
            if (m_fCurrent > 0.0f && !m_Desc.bAllowRun)
                *static_cast<uint8_t*>(pPayload) = 0;
        }
        else if (nId == e_MsgLifeBeforeDamage && nLength >= int32_t(sizeof(HitInfo)))
            AbsorbHit(*static_cast<HitInfo*>(pPayload));
        else if (nId == e_MsgLifeKilled && nLength >= int32_t(sizeof(HitInfo)) && m_fCurrent > 0.0f)
            GiveArmorLoot(*pEntity);
    }

    uint8_t m_aBlock[2] = {kLifeMask, kLootPendingBit};
    float m_fMaximum = 1.0f;
    float m_fCurrent = 1.0f;

private:
    void RefreshArmorMaxLife()
    {
        const float m = m_Desc.fLife * LifeFactorAtProfileLevelArmor();
        if (m == m_fMaximum || !(m > 0.0f))
            return;
        // The share of life is preserved: 50 of 100 becomes 75 of 150. Broken armour stays at 0
        // and is not revived by a level change.
        if (m_fCurrent > 0.0f && m_fMaximum > 0.0f)
            m_fCurrent *= m / m_fMaximum;
        m_fMaximum = m;
    }

    void AbsorbHit(HitInfo& hit)
    {
        // The mesh test comes last, since it may pose the armour, changes the shared query result
        // and throws sparks. Finishing blows pass the armour untouched.
        if (!(m_fCurrent > 0.0f) || hit.m_nHitKind == kHitKindFinishingBlow || !(hit.m_fDamage > 0.0f) ||
            !m_Draw.IsArmorStruck(hit))
            return;
        AbsorbDamage(m_Desc, m_fCurrent, hit);
        // No damage left means the armour stopped the hit, so the armour is heard; a hit that goes
        // through makes no sound here.
        if (hit.m_fDamage <= 0.0f)
            PlayArmorImpactSound(hit);
        // Replaces the heading while keeping the pending bit. It also happens for a hit too weak
        // to hurt the armour.
        m_aBlock[1] = uint8_t((m_aBlock[1] & kLootPendingBit) | HeadingBits(hit.m_vImpulse));
    }

    void PlayArmorImpactSound(const HitInfo& hit)
    {
        const CGameDataXML* pData = CGameDataXML::Get();
        const SObjectRecord* pWeapon = pData && hit.m_nWeaponItemId >= 0 && hit.m_nWeaponItemId < pData->GetObjectCount()
                                           ? pData->GetObjectRecord(hit.m_nWeaponItemId)
                                           : nullptr;
        int32_t nSound = kDefaultImpactSoundArmor + RandomInt(6);
        if (pWeapon)
        {
            // The array holds pairs of first and last sound, and the attacker flag selects the
            // second pair. A pair of 40 and 43 draws among four sounds; a negative first id keeps
            // the default, and max guards against a last id below the first.
            const int32_t* pRange = pWeapon->weapon.anMeleeHitSounds + (hit.m_bAttackerFlag ? 2 : 0);
            if (pRange[0] >= 0)
                nSound = pRange[0] + RandomInt(std::max(1, pRange[1] - pRange[0] + 1));
        }
        GetEntity()->SendFloatEvent(nSound, 1.0f, true);
    }

    void GiveArmorLoot(CGameEntity& entity)
    {
        // Uses the life left after the hits so far: 30 of 120 looks up 25 percent. The caller has
        // checked that the life is above 0.
        const SArmorLootEntry* pEntry = m_Desc.LootEntryFor(m_fCurrent / m_fMaximum * 100.0f);
        const int32_t nCount = pEntry ? pEntry->RollCount() : 0;
        // This also covers a missing entry, whose count is 0, so pEntry can be used below without
        // a test of its own.
        if (nCount <= 0)
            return;
        int32_t a[2] = {nCount, pEntry->nObject};
        entity.SendGameplayMessage(CGameComponent_NpcLoot::kMessageAddLoot, a, int32_t(sizeof(a)));
    }

    const SArmorDesc& m_Desc;
    CDrawClass& m_Draw;
};

void CGameComponent_Armor::CDrawClass::DropBrokenArmorLoot()
{
    // Reads the gameplay half's life, not the shown one, which is rounded to 127ths. The pending
    // bit makes the drop happen once per Reset.
    if (!m_pGameplay || m_pGameplay->m_fCurrent > 0.0f || !(m_pGameplay->m_aBlock[1] & kLootPendingBit))
        return;
    if (m_Desc.loot.empty())
    {
        m_pGameplay->m_aBlock[1] &= uint8_t(~kLootPendingBit);
        return;
    }
    float at[3];
    if (!m_pInstance || !BrokenLootPlace(*m_pInstance, m_nLootBone, m_Pieces, at))
        return;
    // An armour whose mesh never loaded stands nowhere: its loot lands at the wearer.
    if (auto* pWearer = dynamic_cast<CGameEntity_Character*>(GetEntity()); pWearer && m_pInstance->m_nMesh < 0)
        pWearer->GetPosition(at);
    // Cleared as soon as a place is known and before the roll, so a roll of 0 or an unknown object
    // ends the matter instead of rolling again next frame.
    m_pGameplay->m_aBlock[1] &= uint8_t(~kLootPendingBit);
    // Only entries whose range includes 0 percent qualify, such as [0, 0] or [0, 25].
    const SArmorLootEntry* pEntry = m_Desc.LootEntryFor(0.0f);
    const int32_t nCount = pEntry ? pEntry->RollCount() : 0;
    if (nCount <= 0)
        return;
    const CGameDataXML* pData = CGameDataXML::Get();
    const SObjectRecord* pRecord = pData && pEntry->nObject >= 0 && pEntry->nObject < pData->GetObjectCount()
                                       ? pData->GetObjectRecord(pEntry->nObject)
                                       : nullptr;
    const SNpcLootServices* pServices = GetNpcLootServices();
    if (!pRecord || !pServices || !pServices->pDropWorldItem)
        return;
    // The description stores an index into the object table, whereas the drop takes the record's
    // own id.
    pServices->pDropWorldItem(int32_t(pRecord->nId), nCount, at, RandomFloat() * 6.28f);
}

CGameComponent_Armor::CGameComponent_Armor(SNpcParams params)
    : CGameComponent(e_ComponentKind_Armor, nullptr, nullptr), CNpcComponentRecord("CGameComponent_Armor", params),
      m_Desc(SArmorDesc::FromParams(params))
{
    // Both halves keep references to m_Desc, which the initializer list has already filled. The
    // draw half comes first because the gameplay half needs it by reference; the pointer back is
    // set once both exist.
    auto* pDraw = new CDrawClass(m_Desc);
    auto* pGameplay = new CGameplayClass(m_Desc, *pDraw);
    pDraw->m_pGameplay = pGameplay;
    m_pDraw = pDraw;
    m_pGameplay = pGameplay;
}

CGameComponent_Armor::~CGameComponent_Armor() = default;

// The casts in these accessors rely on the constructor having stored exactly these two classes in
// m_pGameplay and m_pDraw.
float CGameComponent_Armor::GetLife() const
{
    return static_cast<const CGameplayClass*>(m_pGameplay)->m_fCurrent;
}

float CGameComponent_Armor::GetMaximum() const
{
    return static_cast<const CGameplayClass*>(m_pGameplay)->m_fMaximum;
}

const uint8_t* CGameComponent_Armor::GetBlock() const
{
    return static_cast<const CGameplayClass*>(m_pGameplay)->m_aBlock;
}

float CGameComponent_Armor::GetShownLife() const
{
    return static_cast<const CDrawClass*>(m_pDraw)->m_fShownLife;
}

int32_t CGameComponent_Armor::GetPieceCount() const
{
    return static_cast<const CDrawClass*>(m_pDraw)->PieceCount();
}

int32_t CGameComponent_Armor::GetBrokenPieceCount() const
{
    return static_cast<const CDrawClass*>(m_pDraw)->BrokenCount();
}

bool CGameComponent_Armor::IsShownTaken() const
{
    return static_cast<const CDrawClass*>(m_pDraw)->m_bTaken != 0;
}

/*
 * Resolves two described bones of an NPC to indices at reset and answers queries about them
 * afterwards. The draw half keeps the indices and reads the bone's matrix from the entity's mesh
 * at the moment of each query, so the answers follow the pose without an update step here. The
 * component itself holds just the red dot factor; its bone getters read the draw half's indices,
 * which stay -1 until a reset finds the bones.
 */
#include "game/npc/meshes/CriticInfos.h"

#include "game/entities/entity/ComponentKinds.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/meshes/NpcMeshes.h"

#include <cstring>
#include <string>

class CNpcComponent_Critic_Infos::CDrawClass : public CGC_DrawInterface
{
public:
    CDrawClass(const CNpcComponent_Critic_Infos& owner, const SNpcParams& params) : m_Owner(owner)
    {
        if (const char* p = params.Text("bone"))
            m_sCritic = p;
        if (const char* p = params.Text("bone_NoCritic"))
            m_sNoCritic = p;
    }

    void Reset() override
    {
        // Cleared before the lookup, so a reset without a mesh or with an unknown bone leaves -1
        // and not an index that belonged to an earlier mesh.
        m_nCritic = m_nNoCritic = -1;
        const CGameComponent_MeshInterface* pMesh = Mesh();
        if (!pMesh)
            return;
        if (!m_sCritic.empty())
            m_nCritic = pMesh->FindBoneIndex(m_sCritic.c_str());
        if (!m_sNoCritic.empty())
            m_nNoCritic = pMesh->FindBoneIndex(m_sNoCritic.c_str());
    }

    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        if (!pPayload || nLength < int32_t(sizeof(SBoneQuery)))
            return;
        SBoneQuery query;
        // Worked on as a copy: the payload is raw bytes, and fields not filled in below go back to
        // the asker as they came.
        std::memcpy(&query, pPayload, sizeof(query));
        if (nId == e_DrawCriticBoneIndex)
        {
            if (m_nCritic < 0)
                return;
            query.bFound = 1;
            // The integer's bits go into the float's storage unconverted, so the asker has to copy
            // them out again as an int32_t.
            std::memcpy(query.aPosition, &m_nCritic, 4);
        }
        else if (nId == e_DrawCriticBone || nId == e_DrawNoCriticBone)
        {
            query.fRedDotFactor = m_Owner.GetRedDotFactor();
            const int32_t nBone = nId == e_DrawCriticBone ? m_nCritic : m_nNoCritic;
            float m[12];
            const CGameComponent_MeshInterface* pMesh = Mesh();
            if (nBone >= 0 && pMesh && pMesh->GetBoneMatrix(nBone, m))
            {
                query.bFound = 1;
                // The matrix is three axes of three floats, then the position, so elements 9 to 11
                // are the bone's place.
                query.aPosition[0] = m[9];
                query.aPosition[1] = m[10];
                query.aPosition[2] = m[11];
                query.nBone = nBone;
            }
        }
        else
            return;
        std::memcpy(pPayload, &query, sizeof(query));
    }

    int32_t m_nCritic = -1;
    int32_t m_nNoCritic = -1;

private:
    const CGameComponent_MeshInterface* Mesh() const
    {
        const auto* pCharacter = dynamic_cast<const CGameEntity_Character*>(GetEntity());
        if (pCharacter && pCharacter->GetMesh())
            return pCharacter->GetMesh();
        // Before the character found its mesh: the last mesh component.
        const CGameEntity* pEntity = GetEntity();
        const CGameComponent_MeshInterface* pFound = nullptr;
        for (int32_t i = 0; pEntity && i < pEntity->GetComponentCount(); ++i)
            if (const CGameComponent* p = pEntity->GetComponent(i); p && p->GetKind() == e_ComponentKind_Mesh)
                if (const auto* pMesh = dynamic_cast<const CGameComponent_MeshInterface*>(p))
                    pFound = pMesh;
        return pFound;
    }

    const CNpcComponent_Critic_Infos& m_Owner;
    std::string m_sCritic;
    std::string m_sNoCritic;
};

CNpcComponent_Critic_Infos::CNpcComponent_Critic_Infos(SNpcParams params)
    : CGameComponent(e_ComponentKind_Generic, nullptr, nullptr), CNpcComponentRecord("CNpcComponent_Critic_Infos", params),
      m_fRedDotFactor(params.Float("redDotPercentCylinder", 0.0f) * 0.01f)
{
    m_pDraw = new CDrawClass(*this, GetParams());
}

int32_t CNpcComponent_Critic_Infos::GetCriticBone() const
{
    return static_cast<const CDrawClass*>(m_pDraw)->m_nCritic;
}

int32_t CNpcComponent_Critic_Infos::GetNoCriticBone() const
{
    return static_cast<const CDrawClass*>(m_pDraw)->m_nNoCritic;
}

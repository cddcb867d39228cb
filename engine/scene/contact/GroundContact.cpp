#include "engine/scene/contact/GroundContact.h"

#include "engine/scene/mesh/CpuMesh.h"
#include "engine/scene/instance/InstancePolygonal.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/anim/MatrixCurve.h"
#include "engine/scene/mesh/MeshTable.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/contact/WorldQuery.h"

#include <atomic>
#include <cmath>
#include <cstring>

// [SECTION] script messages
// [SECTION] node transforms
// [SECTION] contact

// ---------------------------------------------------------------------------------------------
// [SECTION] script messages
// ---------------------------------------------------------------------------------------------

namespace
{
// Set at start-up by the script machine, read on the main thread.
std::atomic<GroundScriptHandler> s_pScriptHandler{nullptr};
std::atomic<int32_t> s_nScriptMessages{0};

void SendScriptMessage(int32_t nMessage, int32_t nScriptObject, int32_t nArgument)
{
    s_nScriptMessages.fetch_add(1, std::memory_order_relaxed);
    if (GroundScriptHandler pHandler = s_pScriptHandler.load(std::memory_order_acquire))
        pHandler(nMessage, nScriptObject, nArgument);
}
void SendEnter(int32_t nScriptObject, int32_t nArgument)
{
    SendScriptMessage(e_GroundScript_Enter, nScriptObject, nArgument);
}
void SendStay(int32_t nScriptObject, int32_t nArgument)
{
    SendScriptMessage(e_GroundScript_Stay, nScriptObject, nArgument);
}
void SendLeave(int32_t nScriptObject, int32_t nArgument)
{
    SendScriptMessage(e_GroundScript_Leave, nScriptObject, nArgument);
}
} // namespace

void SetGroundScriptHandler(GroundScriptHandler pHandler)
{
    s_pScriptHandler.store(pHandler, std::memory_order_release);
}

namespace
{
RenderPartScriptLookup s_pRenderPartScripts = nullptr; // set at start-up, main thread
} // namespace

void SetRenderPartScriptLookup(RenderPartScriptLookup pLookup)
{
    s_pRenderPartScripts = pLookup;
}

int32_t GetGroundScriptMessageCount()
{
    return s_nScriptMessages.load(std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] node transforms
// ---------------------------------------------------------------------------------------------

namespace
{
// Affine matrices (12 floats): axis rows X, Y, Z, then the translation; points are row vectors.
SVec3 Apply(const float* m, const SVec3& p)
{
    return {p.x * m[0] + p.y * m[3] + p.z * m[6] + m[9], p.x * m[1] + p.y * m[4] + p.z * m[7] + m[10],
            p.x * m[2] + p.y * m[5] + p.z * m[8] + m[11]};
}

SVec3 Rotate(const float* m, const SVec3& v)
{
    return {v.x * m[0] + v.y * m[3] + v.z * m[6], v.x * m[1] + v.y * m[4] + v.z * m[7],
            v.x * m[2] + v.y * m[5] + v.z * m[8]};
}

SVec3 Normalise(const SVec3& v)
{
    const float fLength = Length(v);
    return fLength > 0.0f ? v * (1.0f / fLength) : v;
}

// The skinned instance's node for a collision part (1-based), 0 when the part has none.
int32_t SkinNodeOfPart(const CInstance_Polygonal& inst, int32_t nPart)
{
    const SSkinData* pSkin = inst.m_pSkin;
    if (!pSkin || !pSkin->m_pCollisionBones || nPart < 0 || nPart >= pSkin->m_nCollisionBoneCount)
        return 0;
    return pSkin->m_pCollisionBones[nPart];
}

// The render instance's node of a collision part: the bone that moves the first vertex of the part's
// CPU-mesh node; -1 when the part has no posed node.
int32_t RenderNodeOfPart(const CMorvaInstance& inst, int32_t nPart)
{
    const int32_t nCpuMesh = inst.m_nMesh >= 0 ? MeshGetCpuMesh(inst.m_nMesh) : -1;
    const SCpuMeshNode* pNode = nCpuMesh >= 0 && nPart >= 0 ? CpuMeshGetNode(nCpuMesh, nPart) : nullptr;
    if (!pNode || pNode->m_nInfluences == 0 || pNode->m_nVertexCount == 0)
        return -1;
    uint16_t nBone = 0;
    std::memcpy(&nBone, reinterpret_cast<const uint8_t*>(pNode) + pNode->m_nBoneNumbersOffset, sizeof(nBone));
    return nBone;
}

// The node's world matrix from the instance's last pose (its skeleton record keeps node world matrices as
// three rows of four floats); the instance's placement when the part has no posed node.
void RenderNodeMatrix(const CMorvaInstance& inst, int32_t nPart, float* pOut12)
{
    const int32_t nNode = RenderNodeOfPart(inst, nPart);
    if (nNode < 0 || !inst.m_pBoneMatrices || nNode >= inst.m_nMatrixCount)
    {
        inst.GetWorldAffine(pOut12);
        return;
    }
    const float* m = inst.m_pBoneMatrices + static_cast<size_t>(nNode) * 12;
    for (int i = 0; i < 3; ++i)
    {
        pOut12[i] = m[4 * i + 0];
        pOut12[3 + i] = m[4 * i + 1];
        pOut12[6 + i] = m[4 * i + 2];
        pOut12[9 + i] = m[4 * i + 3];
    }
}

// The current world matrix of the node the part belongs to; false when there is none. A render instance's
// comes from its last pose; a skinned instance's is its node's matrix of this frame, the skeleton evaluated
// first when it is not up to date.
bool GetNodeMatrix(CKelvarInstance* pInstance, int32_t nPart, float* pOut12)
{
    if (!pInstance)
        return false;
    if (pInstance->GetKind() == e_InstanceKind_Render)
    {
        const auto* pRender = dynamic_cast<const CMorvaInstance*>(pInstance);
        if (!pRender)
            return false;
        RenderNodeMatrix(*pRender, nPart, pOut12);
        return true;
    }
    if (pInstance->GetKind() == e_InstanceKind_Skinned)
    {
        auto* pSkinned = dynamic_cast<CInstance_Polygonal*>(pInstance);
        if (!pSkinned)
            return false;
        const float* m = pSkinned->GetBoneMatrix(SkinNodeOfPart(*pSkinned, nPart));
        if (!m)
            return false;
        for (int i = 0; i < 12; ++i)
            pOut12[i] = m[i];
        return true;
    }
    return false;
}

bool GetNodeInverse(CKelvarInstance* pInstance, int32_t nPart, float* pOut12)
{
    float m[12];
    if (!GetNodeMatrix(pInstance, nPart, m))
        return false;
    // Unequal scale arguments select the general inverse.
    Matrix34InverseScaled(m, 1.0f, 2.0f, 3.0f, pOut12);
    return true;
}

// The script object of a render instance's part whose CPU-mesh node is a polygon script volume, -1 when none.
int32_t RenderScriptObjectOfPart(const CMorvaInstance& inst, int32_t nPart)
{
    if (nPart < 0 || inst.m_nMesh < 0)
        return -1;
    const int32_t nCpuMesh = MeshGetCpuMesh(inst.m_nMesh);
    if (nCpuMesh < 0 || !(CpuMeshGetNodeFlags(nCpuMesh, nPart) & e_CpuNodePolygonScript))
        return -1;
    if (s_pRenderPartScripts)
        return s_pRenderPartScripts(inst, nPart);
    // The per-node script volume ids the level gave the instance (one per CPU-mesh node).
    if (!inst.m_pScriptVolumeIds || uint32_t(nPart) >= CpuMeshGetNodeCount(nCpuMesh))
        return -1;
    return inst.m_pScriptVolumeIds[nPart];
}

// The script object of the skinned instance's script-volume node that the part belongs to, -1 when none.
int32_t SkinScriptObjectOfPart(const CInstance_Polygonal& inst, int32_t nPart)
{
    const SSkinData* pSkin = inst.m_pSkin;
    if (!pSkin || !pSkin->m_pScriptVolumeBones || !inst.m_pVolumeScriptIds || pSkin->m_nScriptVolumeCount <= 0)
        return -1;
    const int32_t nNode = SkinNodeOfPart(inst, nPart);
    if (nNode <= 0)
        return -1;
    for (int32_t k = 0; k < pSkin->m_nScriptVolumeCount; ++k)
        if (pSkin->m_pScriptVolumeBones[k] == nNode)
            return inst.m_pVolumeScriptIds[k];
    return -1;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] contact
// ---------------------------------------------------------------------------------------------

void SGroundContact::Clear()
{
    m_nState = e_GroundContact_Free;
    m_pInstance = nullptr;
    m_nInstanceId = -1;
    m_vWorldNormal = {0, 1, 0};
}

void SGroundContact::Reset()
{
    Clear();
    m_nScriptObject = -1;
}

CKelvarInstance* SGroundContact::ResolveInstance()
{
    if (!m_pInstance)
        return nullptr;
    // The id's instance in the world's table, or the render instance the id resolves to.
    CKelvarInstance* pCurrent = g_pKelvarWorld ? g_pKelvarWorld->GetInstance(m_nInstanceId) : nullptr;
    if (pCurrent != m_pInstance && g_pKelvarWorld)
        pCurrent = GetMorvaInstance(m_nInstanceId);
    if (pCurrent && pCurrent == m_pInstance)
        return pCurrent;
    // Destroyed or replaced since Attach: forget it without reading it.
    Clear();
    return nullptr;
}

void SGroundContact::Attach(CKelvarInstance* pInstance, int32_t nPart, const SVec3& vPoint, const float* pPlane)
{
    m_pInstance = pInstance;
    m_nInstanceId = pInstance ? pInstance->m_nId : -1;
    m_nPart = nPart;
    m_vWorldPoint = vPoint;
    const SVec3 vNormal = pPlane ? SVec3(pPlane[0], pPlane[1], pPlane[2]) : SVec3(0, 1, 0);
    m_vWorldNormal = vNormal;
    if (!pInstance)
        return;
    float inv[12];
    if (pInstance->GetKind() == e_InstanceKind_Render && GetNodeInverse(pInstance, nPart, inv))
    {
        m_vLocalPoint = Apply(inv, vPoint);
        m_vLocalNormal = vNormal;
    }
    else if (pInstance->GetKind() == e_InstanceKind_Skinned && GetNodeInverse(pInstance, nPart, inv))
    {
        m_vLocalPoint = Apply(inv, vPoint);
        m_vLocalNormal = Apply(inv, vPoint + vNormal) - m_vLocalPoint;
    }
}

bool SGroundContact::Update(const SVec3& vPoint, float fHeight, int32_t nArgument, SVec3* pDown)
{
    CKelvarWorld* pWorld = g_pKelvarWorld;
    if (!pWorld)
        return false;
    SWorldQueryResult& r = WorldQueryResult;
    const bool bHeld = m_nState == e_GroundContact_Held;
    SVec3 vContact;
    bool bFound = false;

    // 1. A probe against the given direction.
    if (pDown)
    {
        const SVec3 vEnd = vPoint - *pDown * (fHeight + 2.2f);
        pWorld->QuerySegment(vPoint, vEnd);
        if ((r.m_nHitState == e_WorldHit_Instance || r.m_nHitState == e_WorldHit_Polygon) && r.m_fHitDistance < 1.0f)
        {
            vContact = vPoint + (vEnd - vPoint) * r.m_fHitDistance;
            bFound = true;
        }
    }
    // 2. The ground under the point.
    if (!bFound)
    {
        pWorld->FindGroundHeight(vPoint);
        const float g = vPoint.y - r.m_fHitDistance;
        const bool bFloor = r.m_nHitState != e_WorldHit_Incomplete;
        if (!bFloor || vPoint.y - (g + fHeight) >= 0.2f)
        {
            if (!bHeld)
                Clear();
            if (m_nScriptObject != -1)
            {
                SendLeave(m_nScriptObject, nArgument);
                m_nScriptObject = -1;
            }
            return false;
        }
        if (pDown)
            *pDown = {0, 1, 0};
        vContact = {vPoint.x, g, vPoint.z};
    }

    // 3. What was stood on.
    int32_t nScript = -1;
    if (r.m_nHitState == e_WorldHit_Instance)
    {
        CKelvarInstance* pInstance = pWorld->GetInstance(r.m_nHitInstance);
        if (CMorvaInstance* pRender = GetMorvaInstance(r.m_nHitInstance))
            pInstance = pRender;
        const int32_t nPart = r.m_nHitPart;
        float aPlane[4] = {r.m_vHitPlane[0], r.m_vHitPlane[1], r.m_vHitPlane[2], r.m_vHitPlane[3]};
        const int32_t nKind = pInstance ? pInstance->GetKind() : 0;
        if (nKind == e_InstanceKind_Render || nKind == e_InstanceKind_Skinned)
        {
            if (!bHeld)
            {
                Attach(pInstance, nPart, vContact, aPlane);
                m_nState = e_GroundContact_OnNode;
            }
            if (nKind == e_InstanceKind_Skinned)
            {
                if (auto* pSkinned = dynamic_cast<CInstance_Polygonal*>(pInstance))
                    nScript = SkinScriptObjectOfPart(*pSkinned, nPart);
            }
            else if (const auto* pRender = dynamic_cast<const CMorvaInstance*>(pInstance))
            {
                nScript = RenderScriptObjectOfPart(*pRender, nPart);
            }
        }
    }
    else if (r.m_nHitState == e_WorldHit_Polygon)
    {
        if (!bHeld)
        {
            float aPlane[4] = {r.m_vHitPlane[0], r.m_vHitPlane[1], r.m_vHitPlane[2], r.m_vHitPlane[3]};
            Attach(nullptr, -1, vContact, aPlane);
            m_nState = e_GroundContact_Free;
        }
    }

    // 4. No script volume.
    if (nScript == -1)
    {
        if (m_nScriptObject != -1)
        {
            SendLeave(m_nScriptObject, nArgument);
            m_nScriptObject = -1;
        }
        return true;
    }
    // 5. A script volume.
    if (nScript == m_nScriptObject)
    {
        SendStay(nScript, nArgument);
        return true;
    }
    if (m_nScriptObject != -1)
        SendLeave(m_nScriptObject, nArgument);
    SendEnter(nScript, nArgument);
    m_nScriptObject = nScript;
    return true;
}

void SGroundContact::GetDisplacement(SVec3* pOut)
{
    if (!pOut)
        return;
    *pOut = {0, 0, 0};
    if (m_nState == e_GroundContact_Free)
        return;
    CKelvarInstance* pInstance = ResolveInstance();
    float m[12];
    if (!GetNodeMatrix(pInstance, m_nPart, m))
        return;
    *pOut = Apply(m, m_vLocalPoint) - m_vWorldPoint;
}

void SGroundContact::GetFrame(SContactFrame* pOut)
{
    if (!pOut)
        return;
    CKelvarInstance* pInstance = ResolveInstance();
    float m[12];
    if (pInstance && pInstance->GetKind() == e_InstanceKind_Skinned && GetNodeMatrix(pInstance, m_nPart, m))
    {
        pOut->m_vOrigin = Apply(m, m_vLocalPoint);
        pOut->m_vAxis[2] = Apply(m, m_vLocalPoint + m_vLocalNormal) - pOut->m_vOrigin;
        pOut->m_vAxis[1] = Apply(m, m_vLocalPoint + m_vLocalFacing) - pOut->m_vOrigin;
    }
    else
    {
        pOut->m_vAxis[2] = m_vWorldNormal;
        pOut->m_vAxis[1] = m_vWorldFacing;
    }
    pOut->m_vAxis[0] = Cross(pOut->m_vAxis[1], pOut->m_vAxis[2]);
}

void SGroundContact::AlignFacing(const SVec3& d)
{
    SContactFrame frame;
    GetFrame(&frame);
    const SVec3 n = frame.m_vAxis[2];
    if (std::fabs(n.y) <= 0.01f)
        return;
    const SVec3 f = Normalise({d.x, -(n.x * d.x + n.z * d.z) / n.y, d.z});
    m_vWorldFacing = f;
    CKelvarInstance* pInstance = ResolveInstance();
    if (!pInstance)
        return;
    float inv[12];
    if (pInstance->GetKind() == e_InstanceKind_Render)
        m_vLocalFacing = f;
    else if (pInstance->GetKind() == e_InstanceKind_Skinned && GetNodeInverse(pInstance, m_nPart, inv))
        m_vLocalFacing = Rotate(inv, f);
}

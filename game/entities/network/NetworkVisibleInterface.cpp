/*
 * Copies one scene instance's transform, and optionally the fields of a pack list, between peers.
 * WritePayload and ReadPayload handle the same parts in the same order, and the payload has no
 * tags or lengths, so both ends need equal flags, pack lists of equal packed size, and must agree
 * on whether there is an instance. GetPayloadBytes follows the same layout and has to change with
 * it. The reader collects a whole update in locals, checks it, and only then touches the scene or
 * the list. Ids are turned into instances through one replaceable lookup shared by these objects.
 */
#include "game/entities/network/NetworkVisibleInterface.h"

#include "engine/foundation/debug/Log.h"
#include "engine/scene/instance/InstancePolygonal.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/entities/network/PackList.h"
#include "net/connection/WDM2Connection.h"
#include "net/socket/NetworkBuffer.h"
#include "net/object/NetworkObjectManager.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// The bits above the slot mask are ignored: id 0x05000012 selects slot 0x12. Before the world
// exists, every id gives null.
CKelvarInstance* WorldInstance(int32_t nId)
{
    if (nId < 0 || !g_pKelvarWorld)
        return nullptr;
    return g_pKelvarWorld->GetInstance(static_cast<int32_t>(static_cast<uint32_t>(nId) & INSTANCE_SLOT_MASK));
}
CNetworkVisibleInterface::FInstanceLookup s_pfnLookup = &WorldInstance; // main thread

bool AllFinite(const float* p, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(p[i]))
            return false;
    return true;
}
} // namespace

CNetworkVisibleInterface::FInstanceLookup CNetworkVisibleInterface::SetInstanceLookup(FInstanceLookup pfn)
{
    const FInstanceLookup pfnPrevious = s_pfnLookup;
    // Null restores the world's lookup, so s_pfnLookup is never null and ResolveInstance can call
    // it unchecked.
    s_pfnLookup = pfn ? pfn : &WorldInstance;
    return pfnPrevious;
}

CNetworkVisibleInterface::CNetworkVisibleInterface(int32_t nInstance, bool bSendPosition, bool bSendOrientation,
                                                   bool bSendExtras, uint8_t nSubclassByte)
    : Network::NetworkObject(1, Network::kPeerNone), m_nInstance(nInstance), m_bSendPosition(bSendPosition),
      m_bSendOrientation(bSendOrientation), m_bSendExtras(bSendExtras), m_nSubclassByte(nSubclassByte)
{
}

CKelvarInstance* CNetworkVisibleInterface::ResolveInstance() const
{
    return m_nInstance >= 0 ? s_pfnLookup(m_nInstance) : nullptr;
}

// With all three flags set the state takes 12 + 36 + 12 = 60 bytes; with a negative instance id
// only the pack list counts.
uint32_t CNetworkVisibleInterface::GetPayloadBytes() const
{
    uint32_t n = 0;
    if (GetInstance() >= 0)
        n += (m_bSendPosition ? kPositionBytes : 0) + (m_bSendOrientation ? kOrientationBytes : 0) +
             (m_bSendExtras ? kExtrasBytes : 0);
    return n + (m_pPackList ? m_pPackList->GetPackedSize() : 0);
}

void CNetworkVisibleInterface::WritePayload(Network::INetworkBufferOut& out, uint8_t)
{
    if (GetInstance() >= 0)
    {
        CKelvarInstance* pInstance = ResolveInstance();
        auto* pPolygonal = dynamic_cast<CInstance_Polygonal*>(pInstance);
        // Identity orientation and unit scale stand in when the slot is empty or the instance is
        // not polygonal. The parts are written all the same, because the reader expects the length
        // its flags imply.
        float aPosition[3] = {}, aOrientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, aExtras[3] = {1, 1, 1};
        if (pInstance)
        {
            aPosition[0] = pInstance->m_vPosition.x;
            aPosition[1] = pInstance->m_vPosition.y;
            aPosition[2] = pInstance->m_vPosition.z;
        }
        if (pPolygonal)
        {
            std::memcpy(aOrientation, pPolygonal->m_mOrientation, sizeof(aOrientation));
            std::memcpy(aExtras, pPolygonal->m_vScale, sizeof(aExtras));
        }
        if (m_bSendPosition)
            out.WriteBytes(aPosition, kPositionBytes);
        if (m_bSendOrientation)
            out.WriteBytes(aOrientation, kOrientationBytes);
        if (m_bSendExtras)
            out.WriteBytes(aExtras, kExtrasBytes);
    }
    if (m_pPackList)
    {
        std::vector<uint8_t> fields(m_pPackList->GetPackedSize());
        const int32_t n = m_pPackList->Pack(fields.data(), uint32_t(fields.size()));
        if (n > 0)
            out.WriteBytes(fields.data(), uint32_t(n));
    }
}

bool CNetworkVisibleInterface::IsWrittenBy(uint8_t nSender) const
{
    // The qualified name picks the base's owner whatever a subclass declares. With owner 3 only
    // sender 3 passes; with 254 or 255 any sender does.
    const uint8_t nOwner = Network::NetworkObject::GetOwner();
    return nOwner == Network::kPeerUnassigned || nOwner == Network::kPeerNone || nOwner == nSender;
}

void CNetworkVisibleInterface::ReadPayload(Network::INetworkBufferIn& in, uint8_t nPeer, float, bool)
{
    // Only the owner's peer writes what the others see: a peer's update of an object another peer owns
    // (this one among them) is refused before anything is read into the instance.
    const uint8_t nSender = Network::OwnerOfChannel(nPeer);
    if (!IsWrittenBy(nSender))
    {
        if (!m_bForeignLogged)
            LogPrintf("%s: update of instance %d from peer %d, owned by peer %d, refused\n", GetName(), GetInstance(),
                      nSender, Network::NetworkObject::GetOwner());
        // Kept apart from m_bDropLogged, so that logging one kind of refusal does not silence the
        // other.
        m_bForeignLogged = true;
        RefuseRead();
        return;
    }
    // Zeros let a part whose flag is off pass the finite test below.
    float aPosition[3] = {}, aOrientation[9] = {}, aExtras[3] = {};
    // GetInstance is virtual; one answer is kept so that the parts read, the slot check and the
    // log all refer to the same id.
    const int32_t nInstance = GetInstance();
    if (nInstance >= 0)
    {
        if (m_bSendPosition)
            in.ReadBytes(aPosition, kPositionBytes);
        if (m_bSendOrientation)
            in.ReadBytes(aOrientation, kOrientationBytes);
        if (m_bSendExtras)
            in.ReadBytes(aExtras, kExtrasBytes);
    }
    // The byte count comes from this peer's own list, as the payload does not state it.
    std::vector<uint8_t> fields(m_pPackList ? m_pPackList->GetPackedSize() : 0);
    if (!fields.empty())
        in.ReadBytes(fields.data(), uint32_t(fields.size()));
    const char* pWhy = nullptr;
    CKelvarInstance* pInstance = nInstance >= 0 ? ResolveInstance() : nullptr;
    // A failed read is tested first, since the values are then not worth judging. A negative id
    // skips the slot test, so an update made of pack list fields alone is still accepted.
    if (in.HasReadFailed())
        pWhy = "cut short";
    else if (!AllFinite(aPosition, 3) || !AllFinite(aOrientation, 9) || !AllFinite(aExtras, 3))
        pWhy = "with values that are not finite";
    else if (nInstance >= 0 && !pInstance)
        pWhy = "for an empty instance slot";
    // One bad part refuses the whole update, pack list fields included, so the instance never
    // receives half of it.
    if (pWhy)
    {
        if (!m_bDropLogged)
            LogPrintf("%s: update of instance %d from peer %d %s, dropped\n", GetName(), nInstance, nPeer, pWhy);
        m_bDropLogged = true;
        RefuseRead();
        return;
    }
    if (pInstance)
    {
        if (m_bSendPosition)
            pInstance->m_vPosition = SVec3{aPosition[0], aPosition[1], aPosition[2]};
        // Only polygonal instances hold an orientation and a scale; for another kind those bytes
        // were read to stay in step with the layout and are not applied.
        if (auto* pPolygonal = dynamic_cast<CInstance_Polygonal*>(pInstance))
        {
            if (m_bSendOrientation)
                std::memcpy(pPolygonal->m_mOrientation, aOrientation, sizeof(aOrientation));
            if (m_bSendExtras)
                std::memcpy(pPolygonal->m_vScale, aExtras, sizeof(aExtras));
        }
    }
    if (m_pPackList && !fields.empty())
        m_pPackList->Unpack(fields.data(), uint32_t(fields.size()));
}

void CNetworkVisibleInterface::AfterWrite()
{
    // Recorded after the write, so GetLastSentTime tells when the state last went out.
    m_fLastSent = GetNetworkTime();
}

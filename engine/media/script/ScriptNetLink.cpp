/*
 * Binds each synchronised object to the link installed at its construction and keeps that pointer
 * for the object's life. A later ScriptNetSetLink affects only the free queries and objects made
 * afterwards, so a link must outlive the objects attached to it.
 */
#include "engine/media/script/ScriptNetLink.h"

namespace
{
IScriptNetLink* s_pLink = nullptr; // main thread
} // namespace

CScriptNetObject::CScriptNetObject() : m_pLink(s_pLink)
{
    // Attach runs while only the base part exists, so the link may store the pointer here but must
    // not call the object's pure virtual methods yet.
    if (m_pLink)
        m_pLink->Attach(this);
}

CScriptNetObject::~CScriptNetObject()
{
    if (m_pLink)
        m_pLink->Detach(this);
}

void CScriptNetObject::SetOwner(uint8_t nPeer)
{
    m_nOwner = nPeer;
    if (m_pLink)
        m_pLink->OwnerChanged(this);
}

void CScriptNetObject::Send()
{
    if (m_pLink)
        m_pLink->Send(this);
}

void ScriptNetSetLink(IScriptNetLink* pLink)
{
    s_pLink = pLink;
}

IScriptNetLink* ScriptNetGetLink()
{
    return s_pLink;
}

uint8_t ScriptNetGetLocalPeerId()
{
    return s_pLink ? s_pLink->GetLocalPeerId() : kScriptPeerNone;
}

int32_t ScriptNetGetNetworkClientCount()
{
    return s_pLink ? s_pLink->GetClientCount() : 0;
}

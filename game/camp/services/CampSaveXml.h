#pragma once
// Where the camp's components put their elements in a save document: under the element a save message
// names, else under the document's root element, else at the document's top. Main thread only.
#include <tinyxml2.h>

#include <cstring>

#include "game/entities/items/InventoryComponent.h"

namespace CampSaveXml
{
// The node under which message 130 or 131 writes or reads; null when the payload is no save message.
inline tinyxml2::XMLNode* Parent(const void* pPayload, int32_t nLength)
{
    if (!pPayload || nLength != int32_t(sizeof(SSaveXmlMessage)))
        return nullptr;
    const auto* pMessage = static_cast<const SSaveXmlMessage*>(pPayload);
    if (pMessage->pElement)
        return pMessage->pElement;
    if (!pMessage->pDocument)
        return nullptr;
    if (tinyxml2::XMLElement* pRoot = pMessage->pDocument->RootElement())
        return pRoot;
    return pMessage->pDocument;
}

// The named element: the parent itself when it is that element (a camp save's first element, "globalLevel",
// is its document's root, and the others are written under it), else the parent's first child of that
// name; null when there is none.
inline tinyxml2::XMLElement* Find(tinyxml2::XMLNode* pParent, const char* pName)
{
    if (tinyxml2::XMLElement* pSelf = pParent->ToElement(); pSelf && pSelf->Name() && std::strcmp(pSelf->Name(), pName) == 0)
        return pSelf;
    return pParent->FirstChildElement(pName);
}

// The named element as Find gives it, made and appended to the parent when there is none.
inline tinyxml2::XMLElement* FindOrAppend(tinyxml2::XMLNode* pParent, const char* pName)
{
    if (tinyxml2::XMLElement* pFound = Find(pParent, pName))
        return pFound;
    tinyxml2::XMLElement* pElement = pParent->GetDocument()->NewElement(pName);
    pParent->InsertEndChild(pElement);
    return pElement;
}
} // namespace CampSaveXml

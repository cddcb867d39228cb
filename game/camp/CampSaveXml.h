#pragma once
// Where the camp's components put their elements in a save document: under the element a save message
// names, else under the document's root element, else at the document's top. Main thread only.
#include <tinyxml2.h>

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

// The named child of the parent, made and appended when there is none.
inline tinyxml2::XMLElement* FindOrAppend(tinyxml2::XMLNode* pParent, const char* pName)
{
    if (tinyxml2::XMLElement* pFound = pParent->FirstChildElement(pName))
        return pFound;
    tinyxml2::XMLElement* pElement = pParent->GetDocument()->NewElement(pName);
    pParent->InsertEndChild(pElement);
    return pElement;
}
} // namespace CampSaveXml

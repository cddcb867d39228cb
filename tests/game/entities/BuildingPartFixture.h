#pragma once
// A camp building's own part as the tests give it: the building info and life its components answer and
// take (messages 24, 25, 27, 91, 131 and 171), kept in one plain record the test reads.
#include "game/entities/entity/GameComponent.h"
#include "game/entities/buildings/BuildingLoader.h"
#include "game/entities/items/InventoryComponent.h"

#include <cstring>

namespace buildingtest
{
// A building's own part: its info and life, as the building component keeps them.
struct SBuildingState
{
    SBuildingInfo info;
    float fLife = 400.0f;
    float fMaxLife = 400.0f;
    int32_t nLoads = 0; // message 131 received
};

class CBuildingHalf : public CGC_GameplayInterface
{
public:
    explicit CBuildingHalf(SBuildingState& state) : m_State(state) {}
    void HandleMessage(int32_t nId, void* pPayload, int32_t, bool*) override
    {
        float f = 0.0f;
        switch (nId)
        {
        case e_MsgBuildingInfo:
            std::memcpy(pPayload, &m_State.info, sizeof(SBuildingInfo));
            break;
        case e_MsgBuildingSetInfo:
            std::memcpy(&m_State.info, pPayload, sizeof(SBuildingInfo));
            break;
        case e_MsgBuildingLife:
        case e_MsgBuildingMaxLife:
            f = nId == e_MsgBuildingLife ? m_State.fLife : m_State.fMaxLife;
            std::memcpy(pPayload, &f, 4);
            break;
        case e_MsgBuildingSetLife:
            std::memcpy(&m_State.fLife, pPayload, 4);
            break;
        case e_MsgLoadXML:
            ++m_State.nLoads;
            break;
        default:
            break;
        }
    }

private:
    SBuildingState& m_State;
};

class CBuildingDraw : public CGC_DrawInterface
{
public:
    explicit CBuildingDraw(SBuildingState& state) : m_State(state) {}
    void HandleMessage(int32_t nId, void* pPayload, int32_t, bool*) override
    {
        if (nId == e_MsgBuildingInfo)
            std::memcpy(pPayload, &m_State.info, sizeof(SBuildingInfo));
        else if (nId == e_MsgBuildingLife)
            std::memcpy(pPayload, &m_State.fLife, 4);
        else if (nId == e_MsgBuildingMaxLife)
            std::memcpy(pPayload, &m_State.fMaxLife, 4);
    }

private:
    SBuildingState& m_State;
};

class CBuildingPart : public CGameComponent
{
public:
    CBuildingPart() : CGameComponent(e_ComponentKind_Generic, new CBuildingHalf(state), new CBuildingDraw(state)) {}
    SBuildingState state;
};
} // namespace buildingtest

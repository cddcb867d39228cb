#pragma once
// The record half of a component the NPC description builds: its class name and the parameter record it
// was built from. Main thread.
#include <utility>

#include "game/npc/description/NpcComponentParams.h"

class CNpcComponentRecord
{
public:
    CNpcComponentRecord(const char* pClassName, SNpcParams params) : m_pClassName(pClassName), m_Params(std::move(params))
    {
    }
    virtual ~CNpcComponentRecord() = default;
    const char* GetClassName() const { return m_pClassName; }
    const SNpcParams& GetParams() const { return m_Params; }

private:
    const char* m_pClassName;
    SNpcParams m_Params;
};

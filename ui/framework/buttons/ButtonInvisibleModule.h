#pragma once
// CButtonInvisibleModule: a drop zone of the item screens. It draws nothing, takes no press and receives
// the drags dropped on its rectangle (design-screen units).
#include "ui/framework/buttons/GameButtons.h"

class CButtonInvisibleModule final : public CGameButton
{
public:
    CButtonInvisibleModule(float x, float y, float w, float h)
    {
        m_Rect = {x, y, w, h};
        m_nPlacement = 0;
        m_bDraggable = true;
        m_bIgnorePress = true;
        m_nClickSound = -1;
        m_nHighlightSound = -1;
    }
    void Draw() override {}
};

#include "app/session/ControlsDefaults.h"

const SKeyboardBindingRow kKeyboardBindingRows[kKeyboardBindingRowCount] = {
    {0x1023113, {0, -1}, 16, 0},  // W
    {0x1023114, {1, -1}, 30, 0},  // S
    {0x1023115, {3, -1}, 29, 0},  // A
    {0x1023116, {2, -1}, 31, 0},  // D
    {0x1023117, {36, -1}, 11, 1}, // mouse
    {0x1023118, {23, 24}, 10, 1}, // mouse
    {0x1023119, {26, -1}, 56, 0}, // Space
    {0x102311A, {30, -1}, 44, 0}, // X
    {0x102311B, {34, -1}, 32, 0}, // F
    {0x102311C, {37, -1}, 46, 0}, // V
    {0x102311D, {25, -1}, 18, 0}, // R
    {0x102311E, {18, -1}, 8, 1},  // mouse
    {0x102311F, {19, -1}, 9, 1},  // mouse
    {0x1023120, {20, -1}, 1, 0},  // 1
    {0x1023121, {21, -1}, 2, 0},  // 2
    {0x1023122, {22, -1}, 3, 0},  // 3
    {0x1023123, {44, -1}, 55, 0}, // left Alt
    {0x1023124, {31, 45}, 15, 0}, // Q
    {0x1023125, {32, 46}, 17, 0}, // E
    {0x1023126, {33, -1}, 28, 0}, // left Ctrl
    {0x1023127, {35, -1}, 14, 0}, // Tab
    {0x1023128, {40, -1}, 40, 0}, // the key left of 1
    {0x1023129, {41, -1}, 45, 0}, // C
};

const SPadLayoutEntry kPadDefaultLayout[kPadDefaultLayoutCount] = {
    {38, {0, 8, -1}},   {39, {1, 9, -1}},   {36, {3, 10, -1}},  {37, {2, 11, -1}},  {44, {4, -1, -1}},
    {45, {5, -1, -1}},  {42, {7, 45, -1}},  {43, {6, 46, -1}},  {2, {24, -1, -1}},  {3, {18, 43, -1}},
    {9, {25, -1, -1}},  {41, {26, -1, -1}}, {0, {34, 12, 17}},  {1, {30, 13, 17}},  {32, {31, 10, -1}},
    {40, {23, -1, -1}}, {33, {32, 11, -1}}, {4, {33, 14, -1}},  {6, {35, -1, -1}},  {5, {44, 15, 42}},
    {8, {37, -1, -1}},  {34, {8, 40, -1}},  {35, {9, 41, -1}},  {7, {16, 17, -1}},
};

void FillDefaultKeyboard(SKeyboardMap& map)
{
    CControls::ClearKeyboardMap(map);
    for (const SKeyboardBindingRow& row : kKeyboardBindingRows)
        for (const int32_t nGoal : row.anGoals)
            if (nGoal >= 0 && nGoal < kControlsGoals)
            {
                map.m_anValue[nGoal] = row.nKey;
                map.m_anType[nGoal] = row.nType;
            }
}

void FillDefaultPadLayout(SPadMap& map)
{
    CControls::ClearPadMap(map);
    for (const SPadLayoutEntry& entry : kPadDefaultLayout)
        for (const int32_t nGoal : entry.anGoals)
        {
            if (nGoal < 0 || nGoal >= kControlsGoals)
                break;
            int32_t* pList = map.m_anButtons[nGoal];
            for (int i = 0; i < kControlsPadButtons; ++i)
                if (pList[i] < 0)
                {
                    pList[i] = entry.nButton;
                    break;
                }
        }
}

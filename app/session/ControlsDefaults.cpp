/*
 * Builds the default bindings from two constant tables. A keyboard goal holds a single key, so a
 * later row replaces an earlier one, while a pad goal collects a list of buttons in table order.
 * Both fills clear the map first, so earlier bindings do not survive.
 */
#include "app/session/ControlsDefaults.h"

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
            // The button takes the first negative place, and a full list drops it. Goal 10 gets
            // button 36 from its entry, then 32 from a later one, so its list starts 36, 32.
            int32_t* pList = map.m_anButtons[nGoal];
            for (int i = 0; i < kControlsPadButtons; ++i)
                if (pList[i] < 0)
                {
                    pList[i] = entry.nButton;
                    break;
                }
        }
}

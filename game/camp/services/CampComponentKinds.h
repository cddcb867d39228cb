#pragma once
// The component kinds of the camp's components.
#include <cstdint>

enum ECampComponentKind : int32_t
{
    e_ComponentKind_Craft = 30,
    e_ComponentKind_Skills = 37,
};

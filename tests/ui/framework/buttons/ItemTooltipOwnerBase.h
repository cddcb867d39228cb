#pragma once
// A tooltip owner of a test shell: no weapon values unless the test answers them.
#include "ui/framework/buttons/PopUpObject.h"

class CItemTooltipOwnerBase : public IItemTooltipOwner
{
public:
    bool GetTooltipWeaponValues(const STooltipQuery&, STooltipWeaponValues&) const override { return false; }
};

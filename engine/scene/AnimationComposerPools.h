#pragma once
// Pools of the animation composers. Until the composers themselves exist the pools only record the sizes
// asked for, so start-up can be checked.

// Makes the pools for nComposers composers and nPoolBytes bytes of composer data; false for negative sizes.
bool InitAnimationComposerPools(int nComposers, int nPoolBytes);
int GetAnimationComposerPoolInitCount();
int GetAnimationComposerCapacity();
int GetAnimationComposerPoolBytes();

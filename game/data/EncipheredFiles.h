#pragma once
// The enciphered data files' mode: while it is on, data paths name the enciphered form of a file. Reading
// and writing that form comes with the game data's file layer; this keeps the mode. Main thread only.

void SetEncipheredFileMode(bool bOn); // initially off
bool IsEncipheredFileMode();

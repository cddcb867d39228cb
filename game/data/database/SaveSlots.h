#pragma once
// Save-slot files: slot 0 is the save file itself ("<name>.sav"), slots from 1 are "<name>_slot<n>.sav".
#include <cstddef>

// For a slot of 1 or more: cuts the path's last four characters (its ".sav") when it is longer than three
// characters and appends "_slot%d.sav", bounded by nSize. A slot below 1 leaves the path unchanged. False
// when the result was cut.
bool MakeSlotSavePath(char* pPath, size_t nSize, int nSlot);

// Copies one character save into another slot: reads "<save folder><source name>" of the source slot
// enciphered, and writes it enciphered under the destination name and slot (through a temporary file,
// so a failed copy leaves the destination as it was). The save folder ends with its separator. Nothing is
// written when the source cannot be read; false then, with a log line.
bool CopySaveSlot(const char* pSaveFolder, const char* pDestName, const char* pSourceName, int nDestSlot,
                  int nSourceSlot);

#pragma once
// Names the calling thread for debuggers and process listings (at most 15 characters are kept).
void NameCurrentThread(const char* pName);

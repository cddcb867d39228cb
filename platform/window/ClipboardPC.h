#pragma once
// The desktop clipboard (text only), on SDL. One thread at a time holds it between Open and Close.
#include <string>

// Takes the clipboard; false when SDL's video is not running (nothing can be exchanged).
bool ClipboardOpen();
void ClipboardClose();
// Empties the clipboard. Only while open.
bool ClipboardEmpty();
// Puts text on the clipboard. Only while open.
bool ClipboardSetText(const char* pText);
// True when the clipboard holds text. Only while open.
bool ClipboardHasText();
// The clipboard's text; false when there is none. Only while open.
bool ClipboardGetText(std::string& out);

#pragma once
// Opens a web address in the user's browser: with a display, /usr/bin/xdg-open started directly (no
// shell) with the address as its one argument, not waited for (its process is reaped on the next
// call); without a display nothing is started. The caller logs what happened.

enum EBrowserOpen : int
{
    e_BrowserOpened = 0,
    e_BrowserNoDisplay = 1, // headless: nothing to show a page on
    e_BrowserFailed = 2,    // no address, or the opener could not be started
};

EBrowserOpen OpenAddressInBrowser(const char* pAddress);

#pragma once
// The network error notices on screen: their lines measured and drawn with the interface's text drawing
// (design space, the notices' own font). Start-up installs it; main thread.
void InstallNetworkNoticeShell();

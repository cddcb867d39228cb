#pragma once
// The bitmap layer's render device (engine/scene/texture/BitmapDevice.h) on the display's device: render-target
// bitmaps become device targets (CreateTargetTexture, TextureCreation.h) and binding a bitmap goes to
// the device layer's wanted state (SetTexture, SetRenderTarget, SetDepthTarget, the viewport), so that the
// next draw sends it.
//
// The display installs it when it is created and removes it when it goes; views made on a display that is
// gone can still be released. Used by the thread that draws (and the main thread while nothing draws).

// Installs (true) or removes (false) the renderer's bitmap device.
void InstallRenderBitmapDevice(bool bOn);

// The OpenGL device: the memory device's validation, state and recording with OpenGL 4.5 core drawing.
//
// Every OpenGL call is made on the device's own thread, which owns the context (made on the device's window
// where there is a display, else through EGL on Mesa's surfaceless platform, so no display is needed;
// llvmpipe draws where there is no GPU). Contexts
// hand their clears, copies and draws to that thread in order; resource writes are handed over as copies
// of the written memory; read-backs wait for the thread. Shaders draw with the GLSL source their shader
// file carries; a shader without one draws nothing (one device message names it).
#pragma once

#include <memory>
#include <string>

namespace Gpu
{

class CDeviceCore;
class IDeviceBackend;

// The drawing backend of a device core. Null, with the reason, when no OpenGL 4.5 context can be made;
// pRenderer receives the driver's renderer name. With pWindow (an SDL window made for OpenGL) the context
// is made on the window and frames are shown there by the GPU; when that fails the context is made
// headless and pWindowNote says why.
std::unique_ptr<IDeviceBackend> CreateGlBackend(CDeviceCore* pCore, void* pWindow, std::string* pReason,
                                                std::string* pRenderer, std::string* pWindowNote);

} // namespace Gpu

// Choosing the device implementation: the memory device, the OpenGL device, or OpenGL where a context can
// be made.
#include "platform/render/MemoryDevice_local.h"
#include "platform/render/gl/GlBackend.h"

#include <SDL.h>
#include <strings.h>

namespace Gpu
{
namespace
{
// Atomic, so the choice is read and set without the mutex that the report's strings need.
std::atomic<uint32_t> s_nChoice{e_DeviceMemory};
std::mutex s_ReportMutex;
SDeviceChoiceReport s_Report; // guarded by s_ReportMutex
} // namespace

// A value above e_DeviceAuto falls back to the memory device, so e_DeviceAuto has to stay the
// highest choice.
void SetDeviceChoice(uint32_t choice) { s_nChoice.store(choice <= e_DeviceAuto ? choice : e_DeviceMemory); }
uint32_t GetDeviceChoice() { return s_nChoice.load(); }

SDeviceChoiceReport LastDeviceChoiceReport()
{
    std::lock_guard<std::mutex> lock(s_ReportMutex);
    return s_Report;
}

// Case is ignored, so "OpenGL" and "GL" both match. *pChoice is written only on a match; null or
// unknown text returns false and leaves it alone.
bool ParseDeviceChoice(const char* sText, uint32_t* pChoice)
{
    static const struct
    {
        const char* m_sName;
        uint32_t m_nChoice;
    } kNames[] = {{"gl", e_DeviceOpenGL}, {"opengl", e_DeviceOpenGL}, {"memory", e_DeviceMemory}, {"auto", e_DeviceAuto}};
    for (const auto& n : kNames)
        if (sText && strcasecmp(sText, n.m_sName) == 0)
        {
            *pChoice = n.m_nChoice;
            return true;
        }
    return false;
}

uint32_t ChooseContextPlace(const char* sVideoDriver, bool bWindow, bool bWithoutDisplay)
{
    if (!bWindow)
        return e_ContextHeadless;
    // Tested before the driver name, so the hook can force a window context even under SDL's
    // "dummy" driver.
    if (bWithoutDisplay)
        return e_ContextOnWindow;
    if (!sVideoDriver || !*sVideoDriver || strcasecmp(sVideoDriver, "dummy") == 0 ||
        strcasecmp(sVideoDriver, "offscreen") == 0)
        return e_ContextHeadless;
    return e_ContextOnWindow;
}

HResult CreateDeviceAndSwapChain(uint32_t driverType, uint32_t flags, const uint32_t* levels, uint32_t levelCount,
                                 const SSwapChainDesc* chainDesc, ISwapChain** outChain, IDevice** outDevice,
                                 uint32_t* outLevel, IContext** outContext)
{
    const uint32_t choice = GetDeviceChoice();
    SDeviceChoiceReport report;
    if (choice != e_DeviceMemory)
    {
        std::string reason, renderer, windowNote;
        void* window = chainDesc ? chainDesc->m_pWindow : nullptr;
        const char* driver = window ? SDL_GetCurrentVideoDriver() : nullptr;
        const bool onWindow = ChooseContextPlace(driver, window != nullptr,
                                                 DeviceTestHooks().m_bWindowContextWithoutDisplay) ==
                              e_ContextOnWindow;
        if (window && !onWindow)
            windowNote = std::string("no display (SDL video driver \"") + (driver ? driver : "none") + "\")";
        bool madeOnWindow = false;
        // Captures the locals by reference, so it may run only while this function is active. It
        // leaves its reason and window note behind for the report.
        const BackendFactory makeGl = [&](CDeviceCore* core) -> std::unique_ptr<IDeviceBackend> {
            if (DeviceTestHooks().m_bFailOpenGL)
            {
                reason = "refused (test hook)";
                return nullptr;
            }
            std::unique_ptr<IDeviceBackend> backend =
                CreateGlBackend(core, onWindow ? window : nullptr, &reason, &renderer, onWindow ? &windowNote : nullptr);
            madeOnWindow = backend && backend->DrawsIntoWindow();
            return backend;
        };
        // The OpenGL device is built by the same function as the memory device; only the backend
        // factory differs.
        const HResult hr = CreateMemoryDevice(driverType, flags, levels, levelCount, chainDesc, outChain, outDevice,
                                              outLevel, outContext, makeGl);
        // Only the automatic choice goes on to the memory device, and only when the factory left a
        // reason. A failure without one did not come from the context, so it is returned as it is.
        if (hr == e_Ok || choice == e_DeviceOpenGL || reason.empty())
        {
            std::lock_guard<std::mutex> lock(s_ReportMutex);
            // A failed explicit OpenGL request changes just the fallback reason; the rest of the
            // last report stays.
            if (hr == e_Ok)
                s_Report = {e_DeviceOpenGL, renderer, "", madeOnWindow ? e_ContextOnWindow : e_ContextHeadless,
                            madeOnWindow ? "" : windowNote};
            else if (!reason.empty())
                s_Report.m_sFallbackReason = "no OpenGL context: " + reason;
            return hr;
        }
        report.m_sFallbackReason = "no OpenGL context: " + reason;
    }
    const HResult hr = CreateMemoryDevice(driverType, flags, levels, levelCount, chainDesc, outChain, outDevice,
                                          outLevel, outContext, nullptr);
    if (hr == e_Ok)
    {
        // Stored only on success. The reason is empty when the memory device was chosen directly.
        std::lock_guard<std::mutex> lock(s_ReportMutex);
        s_Report = report;
    }
    return hr;
}

} // namespace Gpu

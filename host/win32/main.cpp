// The Windows program: attaches to its parent's console (or opens one under a debugger), starts
// COM for the engine and its plug-ins, opens the engine window hidden (it appears after the app's
// first frame), and runs the message loop until the window is closed.
#include "engine_window.h"
#include "utils.h"

#include <windows.h>

#include <objbase.h>

#include <cstdlib>

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t *, int) {
    using namespace tamsel;
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) win32::OpenDebugConsole();

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    host::Project project = host::projectFromDataFolder('\\', win32::CollectArguments());

    win32::EngineWindow window(project);
    if (!window.OpenWindow(L"tamsel_fm", {host::kOriginX, host::kOriginY}, {host::kWidth, host::kHeight})) {
        window.TearDown();
        return EXIT_FAILURE;
    }
    window.SetQuitWhenClosed(true);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }

    CoUninitialize();
    window.TearDown();
    return EXIT_SUCCESS;
}

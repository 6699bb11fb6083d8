// The Windows host's tests, run under Wine at 144 DPI (run-under-wine sets up the prefix): the
// UTF-8 conversion, the window class, DPI scaling, content sizing and focus, the title-bar theme,
// the engine's start-up order and font reload through the stand-in engine, and the program itself
// (exit codes, arguments, the window hidden until the first frame) as a child process.
#include "engine_window.h"
#include "utils.h"
#include "win32_window.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace tamsel;
using namespace tamsel::win32;

namespace {

// Counts failed checks over the whole run. Test compares it before and after a body, and wmain
// turns it into the exit code.
int failures = 0;
std::string current;

// A failed check is counted and printed, but the test body runs on, so one body can report several
// failures. The name in front comes from current, which Test sets.
void Check(bool ok, const std::string &what) {
    if (!ok) {
        ++failures;
        std::printf("FAIL [%s] %s\n", current.c_str(), what.c_str());
    }
}

// Judges a body by whether the failure count rose while it ran, so three failed checks still give
// a single FAIL line for the test. The flush writes the result out before the next test starts, so
// a crash there does not lose it.
void Test(const char *name, const std::function<void()> &body) {
    current = name;
    const int before = failures;
    body();
    std::printf("%s %s\n", failures == before ? "ok  " : "FAIL", name);
    std::fflush(stdout);
}

// Runs this thread's message loop until the condition holds, because windows created here get
// their posted messages and timers only when this thread dispatches them. The condition is tested
// before any pumping, and once more after the deadline, since the last messages dispatched may
// have fulfilled it.
bool PumpUntil(const std::function<bool()> &done, DWORD timeoutMs) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    while (!done()) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (GetTickCount64() > end) return done();
        // Sleeps until a message arrives, but at most 10 ms, so a condition that changes without a
        // message is still noticed and the loop does not spin.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

// Gives the folder of the running test executable without a trailing separator, so callers add
// their own backslash before a file name.
std::string Here() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p(path);
    return ToUtf8(p.substr(0, p.find_last_of(L"\\/")).c_str());
}

std::wstring Wide(const std::string &s) {
    // With a length of -1 the count includes the terminating zero: "Kanal" gives 6. The second
    // call fills all 6 units, and the resize drops the terminator to leave 5.
    std::wstring out(MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, out.data(), static_cast<int>(out.size()));
    out.resize(out.size() - 1);
    return out;
}

// Opens the file anew at each call, so a test can call it repeatedly to see what has been added to
// the trace so far. A file that cannot be opened gives an empty list. Binary mode leaves line ends
// untranslated, so a carriage return would stay in the line and break an exact comparison.
std::vector<std::string> Lines(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A fresh trace file for the stand-in engine.
std::string NewTrace(const char *name) {
    const std::string path = Here() + "\\" + name + ".trace";
    // Lines left from an earlier run would otherwise stand in front of the new ones and upset the
    // checks on order and on the first line.
    DeleteFileW(Wide(path).c_str());
    // Set in this process's environment, which serves the engine loaded here and also the child of
    // RunProgram, as that inherits the environment.
    SetEnvironmentVariableW(L"TAMSEL_ENGINE_TRACE", Wide(path).c_str());
    return path;
}

std::string Join(const std::vector<std::string> &lines) {
    std::string out;
    for (const auto &l : lines) out += "\n    " + l;
    return out;
}

bool Has(const std::vector<std::string> &lines, const std::string &line) {
    for (const auto &l : lines)
        if (l == line) return true;
    return false;
}

unsigned ScreenDpi() {
    HDC dc = GetDC(nullptr);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
    ReleaseDC(nullptr, dc);
    return static_cast<unsigned>(dpi);
}

// Asks Windows itself whether the class exists, independently of the count that
// WindowClassRegistrations keeps. The structure's size must be filled in before the call.
bool ClassRegistered() {
    WNDCLASSEXW info{};
    info.cbSize = sizeof info;
    return GetClassInfoExW(GetModuleHandleW(nullptr), kWindowClassName, &info);
}

// Writes position and size instead of the four edges: {100, 50, 2660, 1490} becomes "100,50
// 2560x1440".
std::string RectText(const RECT &r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
           std::to_string(r.bottom - r.top);
}

// Filled by RecordTitleBar, which is a plain function handed over by address and so has no
// captures to keep its calls in.
std::vector<std::pair<HWND, bool>> titleBarCalls;
void RecordTitleBar(HWND window, bool dark) { titleBarCalls.emplace_back(window, dark); }

const wchar_t *kPersonalize = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
// A null pointer removes the value, which is a third case besides 0 and 1. The setting lives in
// the current user's registry and outlasts the test unless it is removed.
void SetLightTheme(const DWORD *value) {
    if (value)
        RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme", REG_DWORD, value, sizeof *value);
    else
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme");
}

struct Outcome {
    // Stays at 9999 when the program could not be started, so that case cannot pass for the exit
    // codes 0 and 1 the tests expect.
    DWORD code = 9999;
    std::string err;
};

// Runs tamsel_fm.exe with a raw command-line tail; standard error is captured.
Outcome RunProgram(const std::wstring &tail, const wchar_t *standIn) {
    // Must be set before CreateProcessW, which is given no environment block and so copies this
    // process's environment. It is removed again once the child has ended.
    SetEnvironmentVariableW(L"TAMSEL_STAND_IN", standIn);
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE readErr = nullptr, writeErr = nullptr;
    CreatePipe(&readErr, &writeErr, &sa, 0);
    // The pipe was created with both ends inheritable. The child needs just the writing end, so
    // the reading end is taken out of inheritance.
    SetHandleInformation(readErr, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    // With this flag the child takes all three standard handles from the structure, so input and
    // output have to be passed on as well, although only standard error is redirected.
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = writeErr;
    const std::wstring exe = Wide(Here()) + L"\\tamsel_fm.exe";
    // The quotes keep a folder name with blanks in one argument. The tail is appended as it is and
    // must bring its own leading blank. The string is not const because CreateProcessW may write
    // into the command-line buffer.
    std::wstring commandLine = L"\"" + exe + L"\"" + tail;
    PROCESS_INFORMATION pi{};
    Outcome out;
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        Check(false, "tamsel_fm.exe did not start");
        return out;
    }
    // The parent's copy of the writing end has to go before reading starts. While it is open the
    // pipe has a writer, and ReadFile would wait forever instead of reporting the end after the
    // child exits.
    CloseHandle(writeErr);
    // Standard error is drained before waiting for the process. A child that fills the pipe blocks
    // until someone reads, so waiting first could leave both sides waiting for each other.
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(readErr, buffer, sizeof buffer, &n, nullptr) && n > 0) out.err.append(buffer, n);
    CloseHandle(readErr);
    if (WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0) {
        // The code 9998 tells a program that was stopped here from one that did not start, which
        // keeps 9999.
        TerminateProcess(pi.hProcess, 9998);
        Check(false, "tamsel_fm.exe did not end");
    }
    GetExitCodeProcess(pi.hProcess, &out.code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    SetEnvironmentVariableW(L"TAMSEL_STAND_IN", nullptr);
    return out;
}

}  // namespace

int wmain() {
    Test("ToUtf8 converts valid UTF-16 and gives an empty text for invalid input", [] {
        struct Case {
            const char *why;
            std::wstring in;
            std::string out;
        };
        // The surrogate pair D83C DFB5 stands for 10000 + 3C * 400 + 3B5 = 1F3B5 in hexadecimal,
        // which is the four bytes f0 9f 8e b5 in UTF-8. One bad unit empties the whole result: "a"
        // and "z" around a lone surrogate are not kept.
        const std::vector<Case> cases = {
            {"plain word", L"Kanal", "Kanal"},
            {"blank and umlaut", L"zwei W\u00f6rter", "zwei W\xc3\xb6rter"},
            {"a pair of surrogates", L"\xD83C\xDFB5", "\xf0\x9f\x8e\xb5"},
            {"empty", L"", ""},
            {"unpaired high surrogate", L"a\xD800z", ""},
            {"unpaired low surrogate", L"\xDC00", ""},
            {"high surrogate at the end", L"abc\xD83C", ""},
        };
        for (const auto &c : cases) Check(ToUtf8(c.in.c_str()) == c.out, c.why);
        Check(ToUtf8(nullptr).empty(), "a missing text");
        // Each x is one UTF-16 unit and one UTF-8 byte, so the number of bytes in the result
        // equals the number of units converted.
        const std::wstring longText(40000, L'x');
        Check(ToUtf8(longText.c_str()).size() == 32767, "at most 32767 units are converted");
    });

    Test("the screen runs at 144 DPI in this prefix",
         [] { Check(ScreenDpi() == 144, "LogPixels is " + std::to_string(ScreenDpi()) + ", expected 144"); });

    Test("the window opens hidden, scaled to the monitor's DPI", [] {
        Win32Window w;
        Check(w.OpenWindow(L"tamsel_fm", {10, 10}, {1280, 720}), "OpenWindow");
        Check(!IsWindowVisible(w.WindowHandle()), "hidden until shown");
        RECT r{};
        GetWindowRect(w.WindowHandle(), &r);
        // Both position and size are scaled by 144 / 96 = 1.5: 10 becomes 15, 1280 becomes 1920
        // and 720 becomes 1080.
        Check(RectText(r) == "15,15 1920x1080", "window at " + RectText(r));
        Check(w.ShowOnScreen() == FALSE, "ShowWindow's result: it was hidden");
        Check(IsWindowVisible(w.WindowHandle()), "visible after ShowOnScreen");
    });

    Test("the class is registered once for two windows and unregistered after the last", [] {
        // Earlier tests have already opened windows, so the count is compared with its value at
        // this point and not with zero.
        const int before = WindowClassRegistrations();
        auto first = std::make_unique<Win32Window>();
        auto second = std::make_unique<Win32Window>();
        Check(first->OpenWindow(L"eins", {10, 10}, {200, 100}), "first opens");
        Check(second->OpenWindow(L"zwei", {20, 20}, {200, 100}), "second opens");
        Check(WindowClassRegistrations() == before + 1, "registered once");
        first.reset();
        Check(ClassRegistered(), "still registered while a window object exists");
        second.reset();
        Check(!ClassRegistered(), "unregistered after the last window object");
        // Opening after a full unregistration shows that registering is tied to the present state
        // of the class and does not happen just once per process.
        Win32Window third;
        Check(third.OpenWindow(L"drei", {10, 10}, {200, 100}), "a later window registers it again");
        Check(ClassRegistered(), "registered again");
    });

    Test("the content fills the client area after a resize and gets the focus on activation", [] {
        Win32Window w;
        Check(w.OpenWindow(L"tamsel_fm", {10, 10}, {400, 300}), "OpenWindow");
        w.ShowOnScreen();
        // The child starts at 10 by 10, far from the client size, so the comparison below can only
        // hold if the window resized it.
        HWND content = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, w.WindowHandle(),
                                       nullptr, GetModuleHandleW(nullptr), nullptr);
        w.AttachContent(content);
        SetWindowPos(w.WindowHandle(), nullptr, 0, 0, 900, 700, SWP_NOMOVE | SWP_NOZORDER);
        RECT client{}, child{};
        GetClientRect(w.WindowHandle(), &client);
        GetWindowRect(content, &child);
        // GetWindowRect answers in screen coordinates, while the client rectangle starts at 0,0.
        // Mapping the rectangle's two corner points into the window makes the two comparable.
        MapWindowPoints(HWND_DESKTOP, w.WindowHandle(), reinterpret_cast<POINT *>(&child), 2);
        Check(RectText(child) == RectText(client), "content " + RectText(child) + ", client " + RectText(client));
        // The focus is first put on the frame. Had the content kept it, the check after
        // WM_ACTIVATE would hold without the window doing anything.
        SetFocus(w.WindowHandle());
        Check(GetFocus() != content, "focus moved away");
        SendMessageW(w.WindowHandle(), WM_ACTIVATE, WA_ACTIVE, 0);
        Check(GetFocus() == content, "focus in the content after activation");
    });

    Test("the title bar is dark for AppsUseLightTheme 0, light for 1, and follows a change", [] {
        // Installed before OpenWindow, because the first title-bar request is expected while the
        // window opens.
        SetDarkTitleBarSeam(&RecordTitleBar);
        const DWORD dark = 0, light = 1;
        SetLightTheme(&dark);
        titleBarCalls.clear();
        Win32Window w;
        w.OpenWindow(L"tamsel_fm", {10, 10}, {400, 300});
        Check(titleBarCalls.size() == 1 && titleBarCalls[0].first == w.WindowHandle() && titleBarCalls[0].second,
              "dark requested on opening");
        SetLightTheme(&light);
        // SendMessageW to a window of the same thread returns after the window procedure has run,
        // so the recorded calls can be checked without pumping messages.
        SendMessageW(w.WindowHandle(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
        Check(titleBarCalls.size() == 2 && !titleBarCalls[1].second, "light requested after the change");
        SetLightTheme(nullptr);
        SendMessageW(w.WindowHandle(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
        Check(titleBarCalls.size() == 2, "no value: the title bar is left alone");
        // Takes the recorder out again, so windows of later tests do not report to it.
        SetDarkTitleBarSeam(nullptr);
    });

    Test("WM_DPICHANGED moves and sizes the window to the suggested rectangle", [] {
        Win32Window w;
        w.OpenWindow(L"tamsel_fm", {10, 10}, {1280, 720});
        // The rectangle measures 2560 by 1440, which is 1280 by 720 at 192 / 96 = 2. The message
        // carries the new DPI in both halves of wParam and a pointer to the rectangle in lParam.
        RECT suggested{100, 50, 2660, 1490};
        SendMessageW(w.WindowHandle(), WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&suggested));
        RECT r{};
        GetWindowRect(w.WindowHandle(), &r);
        Check(RectText(r) == RectText(suggested), "window at " + RectText(r));
    });

    Test("the engine starts in order, shows the window after the first frame and reloads fonts", [] {
        const std::string trace = NewTrace("engine_window");
        host::Project project = host::projectFromDataFolder('\\', {"Kanal", "zwei W\xc3\xb6rter"});
        // Held by pointer so that the end of the test can destroy the native window and the C++
        // object in two separate steps.
        auto window = std::make_unique<EngineWindow>(project);
        Check(window->OpenWindow(L"tamsel_fm", {10, 10}, {1280, 720}), "OpenWindow");
        Check(!IsWindowVisible(window->WindowHandle()), "hidden before the first frame");
        // The order matters as much as the calls. The next-frame callback is set before the redraw
        // is forced, so the frame which that redraw brings can trigger it and show the window.
        const std::vector<std::string> expected = {
            "engineCreate assets=data\\tamsel_assets text=data\\tamsel_text.dat app=data\\app.so entry= com=none",
            "argument [Kanal]",
            "argument [zwei W\xc3\xb6rter]",
            "engineGetMessenger",
            "controllerCreate 1904x1041",
            "controllerGetEngine",
            "controllerGetView",
            "engineGetRegistrar TamselAudioOutput",
            "audioOutputRegister with registrar",
            "viewGetNativeWindow",
            "view focused",
            "engineSetNextFrameCallback",
            "controllerForceRedraw",
        };
        std::vector<std::string> lines = Lines(trace);
        // The client area depends on the frame's metrics; only its size line is compared loosely.
        RECT client = window->ClientArea();
        std::vector<std::string> wanted = expected;
        // Index 4 is the controllerCreate line, so a call added before it in the list moves this
        // index too. The size put in is the client area, which is smaller than the 1920x1080
        // window by its borders and title bar.
        wanted[4] = "controllerCreate " + std::to_string(client.right) + "x" + std::to_string(client.bottom);
        Check(lines == wanted, "start-up calls:" + Join(lines));
        // The window is shown from a callback, so messages have to be dispatched here before it
        // can appear.
        Check(PumpUntil([&] { return IsWindowVisible(window->WindowHandle()) != FALSE; }, 10000),
              "the window appears after the first frame");
        lines = Lines(trace);
        Check(Has(lines, "frame drawn; window visible no"), "the frame is drawn while hidden:" + Join(lines));
        Check(Has(lines, "after the callback: window visible yes, shown normal, at 15,15 1920x1080"),
              "shown normally after it:" + Join(lines));

        SendMessageW(window->WindowHandle(), WM_FONTCHANGE, 0, 0);
        lines = Lines(trace);
        // Finding the offer and requiring the reload as the last line proves their order: the
        // engine gets the message first, and the fonts are reloaded afterwards.
        const auto offered = std::find(lines.begin(), lines.end(), "offered WM_FONTCHANGE");
        Check(offered != lines.end() && lines.back() == "engineReloadSystemFonts",
              "WM_FONTCHANGE is offered, then the fonts reloaded:" + Join(lines));
        // The native window goes while the C++ object still exists, so the controller must be
        // released by the window's destruction. Deleting the object afterwards must leave that as
        // the last line of the trace.
        DestroyWindow(window->WindowHandle());
        lines = Lines(trace);
        Check(lines.back() == "controllerDestroy", "closing destroys the view controller:" + Join(lines));
        window.reset();
        Check(Lines(trace).back() == "controllerDestroy", "and only once");
    });

    Test("the program passes its arguments, shows the window after the first frame and ends with 0", [] {
        const std::string trace = NewTrace("program");
        // The lone surrogate is invalid UTF-16 and turns into an empty text, as in ToUtf8's test.
        // Together with the quoted empty argument this gives two "argument []" lines: empty
        // arguments are passed on, not dropped.
        const Outcome run = RunProgram(L" Kanal \"zwei W\u00f6rter\" \xD800 \"\"", L"close-after-frame");
        Check(run.code == 0, "exit code " + std::to_string(run.code));
        const auto lines = Lines(trace);
        std::vector<std::string> arguments;
        for (const auto &l : lines)
            if (l.rfind("argument [", 0) == 0) arguments.push_back(l);
        Check(arguments == std::vector<std::string>{"argument [Kanal]", "argument [zwei W\xc3\xb6rter]", "argument []",
                                                    "argument []"},
              "arguments:" + Join(arguments));
        // The engine's creation is the first trace line. Inside this test process the same line
        // ends in com=none, so the apartment seen here comes from the program's own start-up.
        Check(!lines.empty() && lines[0].find(" com=sta") != std::string::npos,
              "COM is a single-threaded apartment when the engine starts:" + Join(lines));
        Check(Has(lines, "frame drawn; window visible no"), "hidden until the first frame:" + Join(lines));
        Check(Has(lines, "after the callback: window visible yes, shown normal, at 15,15 1920x1080"),
              "then shown normally at 144 DPI:" + Join(lines));
        Check(lines.back() == "controllerDestroy", "the view controller goes with the window:" + Join(lines));
    });

    Test("the program ends with 1 and the message when the view controller cannot be made", [] {
        // The returned path is not needed; the call gives this child a trace file of its own,
        // apart from the previous test's.
        NewTrace("program_fail");
        const Outcome run = RunProgram(L" Kanal", L"fail");
        Check(run.code == 1, "exit code " + std::to_string(run.code));
        Check(run.err.find("Failed to create view controller.") != std::string::npos, "standard error: " + run.err);
    });

    std::printf("%d failure(s)\n", failures);
    return failures == 0 ? 0 : 1;
}

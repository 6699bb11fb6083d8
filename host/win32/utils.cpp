/*
 * Gives the process a console for its standard streams and turns the wide command line into UTF-8,
 * with CollectArguments passing each argument through ToUtf8.
 */
#include "utils.h"

#include "engine/engine_api.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <iostream>

namespace tamsel::win32 {

void OpenDebugConsole() {
    if (!AllocConsole()) return;
    FILE *unused;
    if (freopen_s(&unused, "CONOUT$", "w", stdout)) _dup2(_fileno(stdout), 1);
    if (freopen_s(&unused, "CONOUT$", "w", stderr)) _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
    TamselResyncOutputStreams();
}

std::vector<std::string> CollectArguments() {
    int count = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv) return {};
    std::vector<std::string> arguments;
    // Index 0 is the program path. The texts are copied here because LocalFree releases the whole
    // argv block.
    for (int i = 1; i < count; ++i) arguments.push_back(ToUtf8(argv[i]));
    LocalFree(argv);
    return arguments;
}

std::string ToUtf8(const wchar_t *utf16) {
    if (!utf16) return {};
    const int length = static_cast<int>(wcsnlen(utf16, 32767));
    // The explicit length keeps the terminator out of the count: a single U+00E9 unit needs 2
    // bytes. A zero length fails the call, so an empty text ends here too.
    const int needed = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16, length, nullptr, 0, nullptr, nullptr);
    if (needed == 0) return {};
    std::string out(static_cast<size_t>(needed), '\0');
    const int written =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16, length, out.data(), needed, nullptr, nullptr);
    if (written == 0) return {};
    return out;
}

}  // namespace tamsel::win32

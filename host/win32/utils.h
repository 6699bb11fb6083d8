#pragma once
// Console and command-line helpers of the Windows program.

#include <string>
#include <vector>

namespace tamsel::win32 {

// Gives the process a console (for a run under a debugger that has none) and points the standard
// streams at it.
void OpenDebugConsole();
// The command line's arguments as UTF-8, without the program path; an argument that is not valid
// UTF-16 is an empty text in its place.
std::vector<std::string> CollectArguments();
// The UTF-8 form of a UTF-16 text of at most 32767 units before its terminator; empty for a missing
// or invalid text (an unpaired surrogate).
std::string ToUtf8(const wchar_t *utf16);

}  // namespace tamsel::win32

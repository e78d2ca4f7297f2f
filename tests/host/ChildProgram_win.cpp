/*
 * Joins the program and its arguments into one quoted command line, starts it and waits without a
 * time limit for the exit code.
 */
#include "tests/host/ChildProgram.h"

#include "kit/core/WideText_win.h"

#include <windows.h>

namespace testhost {

namespace {

// Quoted so that the child's CommandLineToArgvW reads back the same word:
// backslashes double only where a quote follows them.
std::wstring quoted(const std::wstring& word) {
    std::wstring text = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : word) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // A backslash and a quote in a row become three backslashes and the quote: 1 * 2 + 1.
        text.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        text += c;
    }
    // The closing quote follows, so a word ending in one backslash must end in two here.
    text.append(backslashes * 2, L'\\');
    return text + L"\"";
}

} // namespace

int runProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    std::wstring commandLine = quoted(program.wstring());
    // An argument that cannot be converted still goes as an empty word, so those after it keep
    // their positions.
    for (const std::string& argument : arguments)
        commandLine += L" " + quoted(kit::toWide(argument).value_or(L""));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return -1;
    CloseHandle(process.hThread);
    DWORD code = 0;
    const bool ended =
        WaitForSingleObject(process.hProcess, INFINITE) == WAIT_OBJECT_0 && GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    return ended ? static_cast<int>(code) : -1;
}

} // namespace testhost

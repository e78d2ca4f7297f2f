#pragma once

// Another program of the build in a process of its own, for what only a
// second process shows (shared memory between processes of one session).
// Platform part (ChildProgram_posix.cpp, ChildProgram_win.cpp).
#include <filesystem>
#include <string>
#include <vector>

namespace testhost {

// Runs the program to its end; its exit code, or -1 when it could not start
// or did not end by itself.
int runProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments);

} // namespace testhost

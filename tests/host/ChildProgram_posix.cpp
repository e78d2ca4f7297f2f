/*
 * Starts a program by its path, waits for it and unpacks the wait status; an end by signal counts
 * as -1.
 */
#include "tests/host/ChildProgram.h"

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace testhost {

int runProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> words{program.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // These pointers lead into words, which must be complete first: growing it later could leave
    // them dangling.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (::posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace testhost

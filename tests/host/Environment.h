#pragma once

// The test process's own environment, which the plug-in reads (KIT_BUS and
// the capture variables). Values are UTF-8 on every platform. Platform part
// (Environment_posix.cpp, Environment_win.cpp). On Windows an empty value
// removes the variable, which the plug-in reads the same way.
#include <optional>
#include <string>

namespace testhost {

std::optional<std::string> variable(const char* name);
void setVariable(const char* name, const std::string& value);
void removeVariable(const char* name);

// Sets a variable for a scope and then puts back what was there.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name), saved_(variable(name)) {
        setVariable(name, value);
    }
    ~ScopedVariable() {
        if (saved_)
            setVariable(name_, *saved_);
        else
            removeVariable(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> saved_;
};

// This process's id, for names no other test process uses.
unsigned long processId();

} // namespace testhost

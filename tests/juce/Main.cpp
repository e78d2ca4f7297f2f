// JUCE runs its message thread on this process's main thread, the one that
// runs the tests; its assertions are collected for the tests to check.
#include "tests/host/HostWindow.h"
#include "tests/juce/Display.h"
#include "tests/juce/JuceHost.h"

#include <gtest/gtest.h>

#include <mutex>

namespace jucehost {

namespace {

class AssertionLog : public juce::Logger {
public:
    std::vector<std::string> take() {
        const std::scoped_lock lock(mutex_);
        return std::exchange(lines_, {});
    }

private:
    void logMessage(const juce::String& message) override {
        if (!message.startsWith("JUCE Assertion failure"))
            return;
        const std::scoped_lock lock(mutex_);
        lines_.push_back(message.toStdString());
    }

    std::mutex mutex_;
    std::vector<std::string> lines_;
};

AssertionLog assertionLog;

} // namespace

std::vector<std::string> takeAssertions() {
    return assertionLog.take();
}

} // namespace jucehost

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // JUCE connects to the display it finds when it starts.
    if (kittest::haveDesktop())
        jucehost::prepareDisplay();
    juce::Logger::setCurrentLogger(&jucehost::assertionLog);
    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        jucehost::Host host;
        result = RUN_ALL_TESTS();
    }
    juce::Logger::setCurrentLogger(nullptr);
    return result;
}

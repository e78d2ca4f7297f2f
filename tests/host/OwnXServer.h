#pragma once

// An X server of a test's own (Xvfb), for screens unlike the shared test
// display: another depth, no GLX. It picks a free display itself
// (-displayfd) and goes with the object. Linux only.
//
//   kittest::OwnXServer server({"-screen", "0", "640x480x16"});
//   if (!server.display()) GTEST_SKIP() << "Xvfb did not start";
//   testhost::ScopedVariable display("DISPLAY", *server.display());
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace kittest {

class OwnXServer {
public:
    // The arguments after Xvfb's own -displayfd and -nolisten tcp.
    explicit OwnXServer(std::vector<std::string> arguments);
    ~OwnXServer();
    OwnXServer(const OwnXServer&) = delete;
    OwnXServer& operator=(const OwnXServer&) = delete;

    // ":N" once it takes connections; empty when it did not start.
    const std::optional<std::string>& display() const { return display_; }

private:
    pid_t pid_ = 0;
    std::optional<std::string> display_;
};

} // namespace kittest

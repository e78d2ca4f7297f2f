#include "kit/capture/CaptureState.h"

#include <algorithm>
#include <utility>

namespace kit::capture {

namespace {

constexpr int shotFrame = 75;
// A menu, the help or an edit is pictured on its second frame, once it has settled.
constexpr int settledFrame = 2;
constexpr int firstLayoutFrame = 0;
constexpr int lastLayoutFrame = 39;

// Consecutive frames with the state shown; it stops counting past the one that matters.
int countShown(int frames, bool shown) {
    return shown ? std::min(frames + 1, settledFrame + 1) : 0;
}

} // namespace

CaptureState::CaptureState(ReadVariable read)
    : read_(std::move(read)), framesDir_(read_(variable::frames)), drawsPlain_(read_(variable::plain).has_value()) {}

std::optional<std::string> CaptureState::logoPrefix() {
    if (std::exchange(logoAsked_, true))
        return std::nullopt;
    return read_(variable::logo);
}

std::vector<std::string> CaptureState::frameDrawn(int frameCount, const FrameState& frame) {
    std::vector<std::string> paths;
    if (frameCount == shotFrame)
        addIfSet(paths, variable::shot);
    if (framesDir_)
        paths.push_back(framePath(*framesDir_, frameCount));
    menuFrames_ = countShown(menuFrames_, frame.menuOpen);
    if (menuFrames_ == settledFrame)
        addIfSet(paths, variable::menu);
    helpFrames_ = countShown(helpFrames_, frame.helpShown);
    if (helpFrames_ == settledFrame)
        addIfSet(paths, variable::help);
    editFrames_ = countShown(editFrames_, frame.editing);
    if (editFrames_ == settledFrame)
        addIfSet(paths, variable::edit);
    if (layoutFrames_ >= 0) {
        const int sinceRebuild = layoutFrames_++;
        if (sinceRebuild == firstLayoutFrame || sinceRebuild == lastLayoutFrame)
            addIfSet(paths, variable::layout);
        if (sinceRebuild == lastLayoutFrame)
            layoutFrames_ = -1; // nothing more to picture until the next rebuild
    }
    return paths;
}

void CaptureState::addIfSet(std::vector<std::string>& paths, const char* name) const {
    if (std::optional<std::string> path = read_(name))
        paths.push_back(std::move(*path));
}

} // namespace kit::capture

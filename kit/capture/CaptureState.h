#pragma once

#include "kit/capture/Capture.h"

#include <optional>
#include <string>
#include <vector>

namespace kit::capture {

// What the editor showed in the frame just drawn.
struct FrameState {
    bool menuOpen = false;
    bool helpShown = false;
    bool editing = false;
};

// Decides, frame by frame, which pictures one editor window writes. It
// starts over with each window. The variables other than the frames
// directory and the plain drawing switch are read each time a picture is
// due, so a host may set them while the editor is open.
class CaptureState {
public:
    explicit CaptureState(ReadVariable read = readVariable);

    // Every frame is being written: animation steps are fixed and every tick redraws.
    bool writesFrames() const { return framesDir_.has_value(); }
    // Frames are drawn whole, in NanoVG's own way.
    bool drawsPlain() const { return drawsPlain_; }

    // The logo's file prefix, asked for at the first frame with a drawing
    // context; none at later frames or when no logo is wanted.
    std::optional<std::string> logoPrefix();

    // The widgets were rebuilt for a new view variant: the layout picture is
    // due on the next frame and 39 frames after it.
    void viewRebuilt() { layoutFrames_ = 0; }

    // Counts the frame just drawn (frameCount frames so far) and answers the
    // paths to write it to, in order.
    std::vector<std::string> frameDrawn(int frameCount, const FrameState& frame);

private:
    void addIfSet(std::vector<std::string>& paths, const char* name) const;

    ReadVariable read_;
    std::optional<std::string> framesDir_;
    bool drawsPlain_;
    bool logoAsked_ = false;
    int menuFrames_ = 0;
    int helpFrames_ = 0;
    int editFrames_ = 0;
    int layoutFrames_ = -1; // -1: no rebuild to picture
};

} // namespace kit::capture

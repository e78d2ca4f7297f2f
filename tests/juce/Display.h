#pragma once

// The X display as the JUCE host uses it.
#include <cstddef>
#include <cstdint>

namespace jucehost {

// What a standalone JUCE program does before it starts, and a JUCE host's
// plug-ins expect: Xlib ready for threads, and X errors reported instead of
// ending the process. Before JUCE starts.
void prepareDisplay();

// The colours of a shown window's picture, its children's included (every
// second pixel of every second row); 0 when it is not shown.
std::size_t coloursOf(std::uintptr_t window);

// The pointer as a user moves it (XTest): to a pixel of a shown window, and its
// left button.
void movePointer(std::uintptr_t window, int x, int y);
void pressButton(bool down);

} // namespace jucehost

/*
 * Supplies the plug-in that the control tests attach knobs, keys and toggles to. The table pairs
 * each id with a range and unit, the base class keeps the values and reports edits to the host,
 * and the tests read both sides. The audio and view overrides are empty, so process() leaves the
 * output buffers unwritten.
 */
#pragma once

// A small product for the editor controls: one parameter of each kind the
// controls treat differently.
#include "kit/plugin/Plugin.h"

#include <array>
#include <string_view>

namespace kittest {

// The ids appear as numbers in the gesture strings that tests expect, such as "begin 4" for Shape,
// so renumbering breaks those.
enum ControlParam : std::uint32_t {
    Level = 0,
    Balance = 1,
    Width = 2,
    Time = 3,
    Shape = 4,
    Bypass = 5,
    Hold = 6,
    Offset = 7
};

inline constexpr std::array<std::string_view, 3> shapeChoices{"Sine", "Saw", "Noise"};

// Width runs evenly around zero while Offset, from -10 to 20, includes zero off centre; the value
// arc treats the two differently. The choice range of 0 to 2 has to match the three labels in
// shapeChoices.
inline const std::array<kit::ParamInfo, 8> controlParams{{
    {Level, "level", "Level", kit::ParamUnit::Decibels, -36, 0, -12, {}, false, false, "Level help", false},
    {Balance, "balance", "Balance", kit::ParamUnit::Pan, -50, 50, 0, {}, false, false, "Balance help", false},
    {Width, "width", "Width", kit::ParamUnit::Plain, -1, 1, 0, {}, false, false, "Width help", false},
    {Time, "time", "Time", kit::ParamUnit::Time, 10, 1000, 150, {}, true, false, "Time help", false},
    {Shape, "shape", "Shape", kit::ParamUnit::Choice, 0, 2, 0, shapeChoices, false, false, "Shape help", false},
    {Bypass, "bypass", "Bypass", kit::ParamUnit::Toggle, 0, 1, 0, {}, false, false, "Bypass help", false},
    {Hold, "hold", "Hold", kit::ParamUnit::Toggle, 0, 1, 0, {}, false, false, "Hold help", false},
    {Offset, "offset", "Offset", kit::ParamUnit::Plain, -10, 20, 0, {}, false, false, "Offset help", false},
}};

inline const clap_plugin_descriptor controlDescriptor{{1, 2, 6}, "test.controls", "Dialtone",           "Tests", "", "",
                                                      "",        "0.1",           "Exercises controls", nullptr};

class ControlTestPlugin final : public kit::Plugin {
public:
    explicit ControlTestPlugin(const clap_host* host) : kit::Plugin(host, &controlDescriptor, controlParams) {}

    void activate(double) override {}
    void process(kit::ProcessBlock&) override {}
    kit::EditorSize editorSize() const override { return {528, 640}; }
    void buildView(kit::ui::View&) override {}
};

} // namespace kittest

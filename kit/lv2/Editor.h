#pragma once

// The LV2 editor: the plug-in object's own editor window embedded in the
// host's ui:parent. It reaches the plug-in object through instance-access,
// ticks on ui:idleInterface, and hands the editor's changes to the host as
// LV2 asks: values through the write function, drags between ui:touch
// grabs, and a new size through ui:resize.
#include "kit/lv2/Instance.h"
#include "kit/plugin/Plugin.h"

#include <lv2/ui/ui.h>

#include <cstdint>
#include <vector>

namespace kit::ui {
class Window;
}

namespace kit::lv2 {

struct EditorHost {
    std::uintptr_t parent = 0;
    LV2UI_Write_Function write = nullptr;
    LV2UI_Controller controller = nullptr;
    const LV2UI_Resize* resize = nullptr; // optional
    const LV2UI_Touch* touch = nullptr;   // optional
    float updateRate = 0.0f;              // ticks a second, where the host says (ui:updateRate)
};

class Editor final : public EditObserver, public EditorLink {
public:
    // Throws when no editor window can be made or embedded.
    Editor(Instance& instance, const EditorHost& host);
    ~Editor();
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    LV2UI_Widget widget() const { return widget_; }
    // Non-zero once the editor is gone (its instance or window closed).
    int idle();
    void portEvent(std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer);

    void changeQueued(const Change& change) override;
    void requestResize(std::uint32_t width, std::uint32_t height) override;
    void windowTaken() override;
    void instanceGone() override;

private:
    void openWindow();
    bool isOpen() const;
    void write(std::size_t index, double value);
    void touch(std::size_t index, bool grabbed) const;
    void writeMovedValues();

    Instance* instance_;
    EditorHost host_;
    ui::Window* window_ = nullptr;
    LV2UI_Widget widget_ = nullptr;
    std::vector<float> hostValues_; // each control port's value as the host last told or was told
};

} // namespace kit::lv2

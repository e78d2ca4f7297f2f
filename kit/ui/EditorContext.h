#pragma once

// What the editor needs of the plug-in that owns it. The editor knows the
// plug-in only through this interface, so the editor's layer never includes
// the plug-in object that sits above it; kit::Plugin implements it.
#include "kit/core/Clap.h"
#include "kit/core/MenuItem.h"
#include "kit/core/ParamStore.h"
#include "kit/glyph/GlyphCommand.h"
#include "kit/ui/Theme.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kit::ui {

class View;

// In view units.
struct EditorSize {
    float width = 0;
    float height = 0;
};

class EditorContext {
public:
    EditorContext() = default;
    EditorContext(const EditorContext&) = delete;
    EditorContext& operator=(const EditorContext&) = delete;

    // What the editor shows.
    virtual const clap_plugin_descriptor& descriptor() const = 0;
    virtual std::string_view description() const = 0;
    virtual EditorSize editorSize() const = 0;
    virtual void buildView(View& view) = 0;
    virtual int viewVariant() const = 0;
    virtual const Theme& theme() const = 0;
    virtual std::span<const glyph::GlyphCommand> logoGlyph() const = 0;
    virtual double zoom() const = 0;
    virtual void setZoom(double zoom) = 0;

    // Parameters: values, texts and the edits a user makes, reported to the host.
    virtual const ParamStore& params() const = 0;
    virtual ParamInfo displayParam(const ParamInfo& record) const = 0;
    virtual std::string paramText(const ParamInfo& record, double x) const = 0;
    virtual void beginEdit(std::uint32_t id) = 0;
    virtual void setParam(std::uint32_t id, double x) = 0;
    virtual void endEdit(std::uint32_t id) = 0;
    virtual bool setParamFromText(std::uint32_t id, std::string_view text) = 0;
    virtual MenuItems paramMenu(std::uint32_t id) = 0;
    // One complete gesture: begin, the value, end.
    void editOnce(std::uint32_t id, double x) {
        beginEdit(id);
        setParam(id, x);
        endEdit(id);
    }

    // Undo history: whatever happens inside the outermost change becomes one step.
    virtual void beginChange() = 0;
    virtual void endChange() = 0;
    virtual void finishChange() = 0;
    virtual void undo() = 0;
    virtual void redo() = 0;

protected:
    ~EditorContext() = default;
};

} // namespace kit::ui

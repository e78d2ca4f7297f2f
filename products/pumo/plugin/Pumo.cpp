/*
 * Connects the kit's plug-in base to the engine and the editor: the constructor hands the engine
 * the parameter store and a bus name, and buildView passes the engine on to the view.
 */
#include "products/pumo/plugin/Pumo.h"

#include "products/pumo/view/PumoView.h"

namespace qop {

Pumo::Pumo(const clap_host* host, const clap_plugin_descriptor* descriptor)
    : kit::Plugin(host, descriptor, pumoParams), engine_(params(), busNameFromEnvironment()) {
    setTheme(kit::ui::findTheme("duck"));
    setLogoGlyph(pumoLogo);
}

kit::EditorSize Pumo::editorSize() const {
    return pumoEditorSize;
}

void Pumo::buildView(kit::ui::View& view) {
    buildPumoView(view, *this, engine_, stageSettings());
}

int Pumo::viewVariant() const {
    return static_cast<int>(choice::of<choice::Mode>(params().get(Mode)));
}

} // namespace qop

// The change bracket and undo/redo of kit::Plugin.
#include "kit/plugin/Plugin.h"

namespace kit {

void Plugin::beginChange() {
    if (changeDepth_++ == 0)
        beforeChange_ = captureSnapshot(nullptr);
}

void Plugin::endChange() {
    if (changeDepth_ == 0)
        return;
    if (--changeDepth_ > 0 || !beforeChange_)
        return;
    const Snapshot after = captureSnapshot(&*beforeChange_);
    if (!after.sameSetting(*beforeChange_))
        history_.push(std::move(*beforeChange_));
    beforeChange_.reset();
}

void Plugin::finishChange() {
    if (changeDepth_ == 0)
        return;
    changeDepth_ = 1;
    endChange();
}

void Plugin::undo() {
    beforeChange_.reset(); // an open change commits nothing now
    Snapshot current = captureSnapshot(nullptr);
    if (std::optional<Snapshot> target = history_.takeUndo(current))
        applySnapshot(*target, current);
}

void Plugin::redo() {
    beforeChange_.reset();
    Snapshot current = captureSnapshot(nullptr);
    if (std::optional<Snapshot> target = history_.takeRedo(current))
        applySnapshot(*target, current);
}

void Plugin::applySnapshot(const Snapshot& target, const Snapshot& current) {
    NumberEntries scratch;
    readStateText(target.state, params_, scratch, nullptr);
    settleIfIdle();
    if (!target.sameTexts(current)) {
        TextEntries texts;
        for (const Snapshot::Text& text : target.texts)
            texts.push_back({text.name, *text.value});
        loadExtraTexts(texts);
    }
    presetName_ = target.preset;
    rescan(CLAP_PARAM_RESCAN_VALUES);
}

} // namespace kit

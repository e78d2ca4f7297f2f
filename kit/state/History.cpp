/*
 * Keeps two stacks of settings, newest at the back. Undo and redo each move one entry out and put
 * the caller's current setting on the opposite stack, so a walk back can be retraced until a new
 * step empties the redo list. Whatever lengthens the undo list trims it afterwards, from the
 * oldest end.
 */
#include "kit/state/History.h"

#include <algorithm>

namespace kit {

namespace {

// Compares pointers, not characters: only a text that really shares its memory is free in cost.
bool holdsValue(const Snapshot& snapshot, const std::shared_ptr<const std::string>& value) {
    return std::any_of(snapshot.texts.begin(), snapshot.texts.end(),
                       [&](const Snapshot::Text& text) { return text.value == value; });
}

} // namespace

void History::push(Snapshot before) {
    undo_.push_back(std::move(before));
    redo_.clear();
    trim();
}

std::optional<Snapshot> History::takeUndo(Snapshot current) {
    if (undo_.empty())
        return std::nullopt;
    Snapshot taken = std::move(undo_.back());
    undo_.pop_back();
    redo_.push_back(std::move(current));
    return taken;
}

std::optional<Snapshot> History::takeRedo(Snapshot current) {
    if (redo_.empty())
        return std::nullopt;
    Snapshot taken = std::move(redo_.back());
    redo_.pop_back();
    undo_.push_back(std::move(current));
    trim();
    return taken;
}

void History::clear() {
    undo_.clear();
    redo_.clear();
}

std::uint64_t History::cost() const {
    std::uint64_t bytes = 0;
    const Snapshot* older = nullptr;
    for (const Snapshot& snapshot : undo_) {
        bytes += snapshot.state.size();
        for (const Snapshot::Text& text : snapshot.texts) {
            bytes += text.name.size();
            if (!older || !holdsValue(*older, text.value))
                bytes += text.value->size();
        }
        older = &snapshot;
    }
    return bytes;
}

void History::trim() {
    while (undo_.size() > maxSteps)
        undo_.pop_front();
    // The cost is worked out anew after each drop, because a shared text is then charged to the
    // next step: two steps sharing 10 MB still cost 10 MB once the older goes. The newest step
    // stays even when it alone exceeds the budget.
    while (undo_.size() >= 2 && cost() > byteBudget_)
        undo_.pop_front();
}

} // namespace kit

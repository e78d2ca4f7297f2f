#pragma once

#include "kit/state/Snapshot.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace kit {

// The undo and redo lists. The undo list keeps at most 64 steps and, beyond
// its newest step, no more than the byte budget.
class History {
public:
    static constexpr std::size_t maxSteps = 64;
    static constexpr std::uint64_t defaultBudget = 256ull << 20;

    explicit History(std::uint64_t byteBudget = defaultBudget) : byteBudget_(byteBudget) {}

    // A committed step: the setting before it. Empties the redo list.
    void push(Snapshot before);
    // The setting to go back to, with current kept for redo; none when empty.
    std::optional<Snapshot> takeUndo(Snapshot current);
    // The setting to go forward to, with current kept for undo; none when empty.
    std::optional<Snapshot> takeRedo(Snapshot current);
    void clear();

    const Snapshot* newest() const { return undo_.empty() ? nullptr : &undo_.back(); }
    std::size_t undoSteps() const { return undo_.size(); }
    std::size_t redoSteps() const { return redo_.size(); }
    // Bytes the undo list holds; a text value shared with the next older step counts once.
    std::uint64_t cost() const;

private:
    void trim();

    std::deque<Snapshot> undo_;
    std::vector<Snapshot> redo_;
    std::uint64_t byteBudget_;
};

} // namespace kit

/*
 * Keeps one atomic value for each row of the parameter table, at the same index as the row. Access
 * by id goes through find, and set stores the clamped value before it raises the change count.
 */
#include "kit/core/ParamStore.h"

#include <algorithm>
#include <cmath>

namespace kit {

// The audio thread reads and writes these values: a lock inside would break
// its real-time guarantee.
static_assert(std::atomic<double>::is_always_lock_free);
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

// Only a span of the table is kept, so the table must outlive the store.
ParamStore::ParamStore(std::span<const ParamInfo> records)
    : records_(records), values_(std::make_unique<std::atomic<double>[]>(records.size())) {
    for (std::size_t i = 0; i < records_.size(); ++i)
        values_[i].store(records_[i].defaultValue, std::memory_order_relaxed);
}

std::optional<std::size_t> ParamStore::find(std::uint32_t id) const {
    // Tables usually number their parameters by position.
    if (id < records_.size() && records_[id].id == id)
        return id;
    const auto match = std::find_if(records_.begin(), records_.end(), [id](const ParamInfo& r) { return r.id == id; });
    if (match == records_.end())
        return std::nullopt;
    return static_cast<std::size_t>(match - records_.begin());
}

const ParamInfo* ParamStore::info(std::uint32_t id) const {
    const auto index = find(id);
    return index ? &records_[*index] : nullptr;
}

// An unknown id reads as 0.0, just like a real zero; find or info tells them apart.
double ParamStore::get(std::uint32_t id) const {
    const auto index = find(id);
    return index ? valueAt(*index) : 0.0;
}

std::vector<double> ParamStore::values() const {
    std::vector<double> all(count());
    // Values are loaded one by one, so a set running meanwhile may show in some and not in others.
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = valueAt(i);
    return all;
}

bool ParamStore::set(std::uint32_t id, double x) {
    const auto index = find(id);
    // A NaN would poison every filter state downstream.
    if (!index || std::isnan(x))
        return false;
    values_[*index].store(records_[*index].clampValue(x), std::memory_order_relaxed);
    // Pairs with the acquire load in changeCount. Storing an equal value counts as well.
    changeCount_.fetch_add(1, std::memory_order_release);
    return true;
}

} // namespace kit

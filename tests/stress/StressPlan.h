#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace stress {

enum class Part { Sender, Ducker };

// What one of the processes plays: an instance sending on a letter, or ducking on it.
struct Role {
    Part part;
    int letter; // 0 = A
};

// Two senders on A so that losing one of them must not stop the ducking there;
// one on B so that B falls silent whenever it is killed.
inline constexpr std::array<Role, 8> roles{{
    {Part::Sender, 0},
    {Part::Sender, 0},
    {Part::Sender, 1},
    {Part::Ducker, 0},
    {Part::Ducker, 0},
    {Part::Ducker, 0},
    {Part::Ducker, 1},
    {Part::Ducker, 1},
}};
inline constexpr int letters = 2;

char letterName(int letter);

enum class Action { Kill, Start };

struct PlannedEvent {
    std::int64_t atMs; // from the start of the run
    std::size_t process;
    Action action;
};

// All processes start together; after a warm-up the run goes in rounds, each of
// which silences one letter by killing all its senders, kills one ducker for
// longer than the slot expiry and another for less, and kills one more process
// for a moment, each at a random time. Every process is running again before
// the next round.
struct StressPlan {
    std::int64_t durationMs = 0;
    int rounds = 0;
    std::vector<PlannedEvent> events; // by time
};

inline constexpr int shortestRunSeconds = 6;

// The same seed gives the same plan. seconds is at least shortestRunSeconds.
StressPlan makePlan(int seconds, std::uint32_t seed);

} // namespace stress

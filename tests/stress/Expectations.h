#pragma once

#include "tests/stress/BusWatch.h"
#include "tests/stress/Crew.h"
#include "tests/stress/Findings.h"

#include <array>
#include <cstdint>

namespace stress {

// What the live processes must show at every moment of the run:
// - a ducker that has listened for a second while a sender on its letter was
//   live throughout has ducked within that second;
// - a second after the last sender of a letter was killed, no ducker on that
//   letter ducks any more;
// - the listener count of a letter equals the number of live duckers on it,
//   except within a second of a ducker being killed or started.
class Expectations {
public:
    void check(const Crew& crew, const BusWatch& watch, std::int64_t nowMs, Findings& findings);

    struct Figures {
        int duckingChecks = 0;
        int silenceChecks = 0;
        int silences = 0;
        int countChecks = 0;
        std::int64_t latestDuckAfterSilenceMs = 0; // after the kill of a letter's last sender
        std::int64_t longestKillCountedMs = 0;     // a killed ducker still counted, after its kill
    };
    const Figures& figures() const { return figures_; }

private:
    void checkDucker(const Crew& crew, std::size_t ducker, std::int64_t nowMs, Findings& findings);
    void checkSilence(const Crew& crew, std::size_t ducker, std::int64_t silentSinceMs, std::int64_t nowMs,
                      Findings& findings);
    void checkCount(const Crew& crew, const BusWatch& watch, int letter, std::int64_t nowMs, Findings& findings);

    std::array<std::int64_t, letters> silenceSeen_{};
    Figures figures_;
};

} // namespace stress

/*
 * Compares what the processes report and what the bus counts with what the kills and starts so far
 * allow. check is called with the current time and goes through every ducker, then every letter. A
 * ducker is checked for ducking while a sender is live and for silence once all senders of its
 * letter are down; a letter is checked for its listener count. Near a start or a kill the checks
 * are held back or widened, because the processes and the bus need time to follow.
 */
#include "tests/stress/Expectations.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace stress {

namespace {

// How long a ducker listens, and a sender plays, before the ducking must show;
// how soon after its letter falls silent the ducking must be over; and how long
// a killed listener may go on being counted.
constexpr std::int64_t hearingMs = 1000;
constexpr std::int64_t stopDuckingMs = 1000;
// The 50 ms on top of the bus's own limit leave room for the delay between a kill and the moment
// it is noticed.
constexpr std::int64_t countedAfterKillMs = qop::bus::listenerLiveMs + 50;

bool is(const Role& role, Part part, int letter) {
    return role.part == part && role.letter == letter;
}

// Done with its first block no later than sinceMs, and not killed since.
bool liveSince(const Crew& crew, std::size_t process, std::int64_t sinceMs) {
    // Still 0 while a started process has not finished a block, so such a process does not count
    // as live.
    const std::int64_t first = crew.report(process).firstBlockMs;
    return crew.isRunning(process) && first != 0 && first <= sinceMs;
}

// One and the same sender must have been live throughout. Two senders that took turns do not
// count, since there may have been a gap between them.
bool senderLiveSince(const Crew& crew, int letter, std::int64_t sinceMs) {
    for (std::size_t process = 0; process < roles.size(); ++process)
        if (is(roles[process], Part::Sender, letter) && liveSince(crew, process, sinceMs))
            return true;
    return false;
}

// When the letter's last sender was killed, while all of them are down.
std::optional<std::int64_t> silentSince(const Crew& crew, int letter) {
    // The latest kill wins: senders killed at 3000 and 5000 give 5000. The result stays 0 when
    // none of them was ever killed.
    std::int64_t since = 0;
    for (std::size_t process = 0; process < roles.size(); ++process) {
        if (!is(roles[process], Part::Sender, letter))
            continue;
        if (crew.isRunning(process))
            return std::nullopt;
        since = std::max(since, crew.killedMs(process));
    }
    return since;
}

std::string letterText(int letter) {
    return std::string(1, letterName(letter));
}

} // namespace

void Expectations::check(const Crew& crew, const BusWatch& watch, std::int64_t nowMs, Findings& findings) {
    for (std::size_t process = 0; process < roles.size(); ++process)
        if (roles[process].part == Part::Ducker)
            checkDucker(crew, process, nowMs, findings);
    for (int letter = 0; letter < letters; ++letter)
        checkCount(crew, watch, letter, nowMs, findings);
}

void Expectations::checkDucker(const Crew& crew, std::size_t ducker, std::int64_t nowMs, Findings& findings) {
    const int letter = roles[ducker].letter;
    // Both sides must have been live for the whole of hearingMs; otherwise the ducker has not had
    // its full time to react and nothing is checked.
    if (liveSince(crew, ducker, nowMs - hearingMs) && senderLiveSince(crew, letter, nowMs - hearingMs)) {
        ++figures_.duckingChecks;
        const std::int64_t quietMs = nowMs - crew.report(ducker).lastDuckedMs;
        if (quietMs > hearingMs)
            findings.fault(nowMs, processName(ducker) + " has not ducked for " + std::to_string(quietMs) +
                                      " ms while a sender on " + letterText(letter) + " is live");
    }
    // The ducker gets stopDuckingMs to finish before it is looked at. For senders gone since 5000
    // the checks begin at 6000.
    if (const auto since = silentSince(crew, letter);
        since && crew.isRunning(ducker) && nowMs - *since >= stopDuckingMs)
        checkSilence(crew, ducker, *since, nowMs, findings);
}

void Expectations::checkSilence(const Crew& crew, std::size_t ducker, std::int64_t silentSinceMs, std::int64_t nowMs,
                                Findings& findings) {
    const int letter = roles[ducker].letter;
    // The kill time identifies a silence. It is checked again at later calls and for each ducker
    // on the letter, but counted once in silences.
    if (silenceSeen_[letter] != silentSinceMs) {
        silenceSeen_[letter] = silentSinceMs;
        ++figures_.silences;
    }
    ++figures_.silenceChecks;
    // Negative when the ducker last ducked before the kill, which leaves the maximum as it is.
    // With the kill at 5000, a last duck at 5400 gives 400 and passes, and one at 6200 gives 1200
    // and is a fault.
    const std::int64_t afterMs = crew.report(ducker).lastDuckedMs - silentSinceMs;
    figures_.latestDuckAfterSilenceMs = std::max(figures_.latestDuckAfterSilenceMs, afterMs);
    if (afterMs > stopDuckingMs)
        findings.fault(nowMs, processName(ducker) + " still ducked " + std::to_string(afterMs) +
                                  " ms after the last sender on " + letterText(letter) + " was killed");
}

void Expectations::checkCount(const Crew& crew, const BusWatch& watch, int letter, std::int64_t nowMs,
                              Findings& findings) {
    std::uint32_t live = 0;
    std::uint32_t starting = 0;
    std::vector<std::int64_t> recentKills; // of duckers that may still be counted
    for (std::size_t process = 0; process < roles.size(); ++process) {
        if (!is(roles[process], Part::Ducker, letter))
            continue;
        // A started ducker without a finished block may or may not be on the bus yet, so it only
        // widens the range allowed below.
        if (crew.isRunning(process))
            ++(crew.report(process).firstBlockMs != 0 ? live : starting);
        // killedMs outlasts a restart, so a ducker can be live and listed here at once: its old
        // slot may still be counted beside its new one.
        if (const std::int64_t killed = crew.killedMs(process); killed != 0 && nowMs - killed < countedAfterKillMs)
            recentKills.push_back(killed);
    }
    ++figures_.countChecks;
    // Read after the reports. The other way round, a ducker that joined in between would be live
    // in its report but absent from the count, which would look like a fault.
    const std::uint32_t count = watch.listenerCount(letter, nowMs);
    const auto changing = static_cast<std::uint32_t>(starting + recentKills.size());
    // With 2 duckers live, 1 starting and 1 just killed, any count from 2 to 4 is accepted.
    if (count < live || count > live + changing)
        findings.fault(nowMs, "the count on " + letterText(letter) + " is " + std::to_string(count) + " with " +
                                  std::to_string(live) + " duckers live and " + std::to_string(changing) +
                                  " starting or just killed");
    // Killed listeners drop out in the order they were killed: the earliest
    // kill of those still counted tells how long the count lags.
    if (count > live + starting && count <= live + changing) {
        std::sort(recentKills.begin(), recentKills.end(), std::greater<>());
        // Take 1 live, none starting, a count of 3 and kills at 900, 700 and 400. Two killed
        // duckers are still counted, the latest two, so index 3 - 1 - 0 - 1 = 1 picks 700. The
        // condition above keeps the index inside the list. Starting duckers are taken as counted,
        // so the lag is not overstated.
        const std::int64_t earliestCounted = recentKills[count - live - starting - 1];
        figures_.longestKillCountedMs = std::max(figures_.longestKillCountedMs, nowMs - earliestCounted);
    }
}

} // namespace stress

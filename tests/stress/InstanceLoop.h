#pragma once

#include "tests/stress/ProcessReports.h"
#include "tests/stress/StressPlan.h"

#include <filesystem>

namespace stress {

// The body of one process: the built module loaded through clap_entry, one
// instance playing role in 512-frame blocks at 48 kHz and at the pace of real
// time, each block told to report, until asked to stop. Returns the exit code.
int runInstance(const std::filesystem::path& module, const Role& role, ProcessReport& report);

} // namespace stress

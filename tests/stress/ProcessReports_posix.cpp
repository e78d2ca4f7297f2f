/*
 * Places the reports in an anonymous shared mapping, constructs them there and hands the mapping
 * to a unique_ptr whose deleter destroys the reports and then unmaps the pages.
 */
#include "tests/stress/ProcessReports.h"

#include <sys/mman.h>

#include <cerrno>
#include <memory>
#include <new>
#include <system_error>

namespace stress {

namespace {

ProcessReport* mapReports(std::size_t count) {
    // Anonymous and shared: every child forked later writes into the same pages.
    void* memory =
        ::mmap(nullptr, count * sizeof(ProcessReport), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        throw std::system_error(errno, std::generic_category(), "cannot map the process reports");
    auto* reports = static_cast<ProcessReport*>(memory);
    // Begins the lifetime of the atomics and runs their zero initialisers, which must happen
    // before a child writes to them.
    std::uninitialized_default_construct_n(reports, count);
    return reports;
}

} // namespace

ProcessReports::ProcessReports(std::size_t count) : reports_(mapReports(count), Release{count}) {}

void ProcessReports::Release::operator()(ProcessReport* reports) const noexcept {
    std::destroy_n(reports, count);
    ::munmap(reports, count * sizeof(ProcessReport));
}

} // namespace stress

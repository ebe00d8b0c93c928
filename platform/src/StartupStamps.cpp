#include "tembrik/platform/StartupStamps.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace tembrik::platform {

namespace {

double Ms(const timespec& t) {
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The kernel's start of this process on the monotonic clock: its start time is kept in clock ticks
// since boot, which the boot-time clock counts from the same origin.
double KernelStartMs() {
    std::ifstream in("/proc/self/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')');
    timespec now{}, boot{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (close == std::string::npos || clock_gettime(CLOCK_BOOTTIME, &boot) != 0)
        return Ms(now);
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    for (int i = 3; i < 22 && fields >> field; ++i) {
    }
    unsigned long long ticks = 0;
    if (!(fields >> ticks))
        return Ms(now);
    const double ageMs =
        Ms(boot) - static_cast<double>(ticks) * 1e3 / static_cast<double>(sysconf(_SC_CLK_TCK));
    return Ms(now) - ageMs;
}

// The launch on the monotonic clock in milliseconds, or a negative number when stamps are off.
// Decided at the first stamp (static initialisation is thread-safe) and fixed after.
double LaunchMs() {
    static const double launch = [] {
        const char* value = std::getenv("TEMBRIK_TIMINGS");
        if (!value || !*value)
            return -1.0;
        const double given = std::strtod(value, nullptr);
        return given > 1 ? given / 1e6 : KernelStartMs();
    }();
    return launch;
}

} // namespace

void startupStamp(const char* step) {
    const double launch = LaunchMs();
    if (launch < 0)
        return;
    timespec now{}, cpu{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    std::fprintf(stderr, "timing %.1f %.1f %s\n", Ms(now) - launch, Ms(cpu), step);
}

} // namespace tembrik::platform

#pragma once
// Where the program's start-up spends its time. With TEMBRIK_TIMINGS in the environment every stamp
// prints one line on standard error:
//   timing MS CPU STEP
// MS: milliseconds since the launch; CPU: the CPU time of the whole process so far (every thread),
// in milliseconds; STEP: what has just been done. The launch is the kernel's start of the process
// (to its 10 ms clock tick) when TEMBRIK_TIMINGS is 1, or, when it holds a larger number, that
// instant on the monotonic clock in nanoseconds (a benchmark that starts the program passes the
// moment before its fork). Without the variable a stamp costs one test of a flag.

namespace tembrik::platform {

// Any thread.
void startupStamp(const char* step);

} // namespace tembrik::platform

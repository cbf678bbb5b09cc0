// The walls the reader puts up around itself before it looks at a byte of a
// document: documents come from anywhere, and poppler is a large parser.
#pragma once

#include <string>

// Set in a build with AddressSanitizer, which maps terabytes for its shadow
// memory and checks for leaks at exit with ptrace: both meet the walls.
#if defined(__SANITIZE_ADDRESS__)
#define OSMERIN_ADDRESS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OSMERIN_ADDRESS_SANITIZED 1
#endif
#endif

namespace osmerin::docsite {

// What reading one document may take.
struct ReaderLimits {
    unsigned long addressSpace = 1UL << 30;  // bytes
    unsigned long cpuSeconds = 30;
};

// Ends with the site that started it; limits memory, CPU time, files and
// their writes, and core dumps; lowers its CPU and I/O priority (nice, never
// idle, so that reading is not starved behind other work); then allows
// only the calls reading needs (seccomp: any other ends the process with
// SIGSYS; sockets, writing files, new programs and processes, io_uring and
// signals to others never), and where the kernel has Landlock, no file but
// the system's read-only data, no TCP and no signal out. Empty when all of
// that is in place (Landlock only where the kernel has it), else what
// failed: a reader that cannot wall itself in reads nothing.
std::string containReader(const ReaderLimits& limits);

}  // namespace osmerin::docsite

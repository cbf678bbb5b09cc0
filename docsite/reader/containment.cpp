#include "docsite/reader/containment.h"

#include <fcntl.h>
#include <sched.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace osmerin::docsite {
namespace {

// ioprio_set's values, which glibc gives no header for: best effort, at its
// lowest level, so that reading yields to other work without starving.
constexpr int ioprioWhoProcess = 1;
constexpr int ioprioClassBestEffort = 2;
constexpr int ioprioLowest = 7;
constexpr int ioprioClassShift = 13;

// A few for the document on its descriptor, the pipe, and the data files
// poppler opens for Chinese fonts.
constexpr rlim_t mostOpenFiles = 32;

// A build with AddressSanitizer maps terabytes for its shadow memory: its
// address space cannot be limited, and the site's watch on the reader's
// resident memory stands alone there.
#ifdef OSMERIN_ADDRESS_SANITIZED
constexpr bool addressSpaceLimited = false;
#else
constexpr bool addressSpaceLimited = true;
#endif

std::string failed(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

bool limit(int resource, rlim_t soft, rlim_t hard) {
    const rlimit value{soft, hard};
    return setrlimit(resource, &value) == 0;
}

// Landlock's interface as the running kernel has it, newer than the
// system's headers: rights are asked for by the ABI the kernel reports.
struct RulesetAttributes {
    std::uint64_t fs = 0;
    std::uint64_t net = 0;
    std::uint64_t scoped = 0;
};
struct PathBeneath {
    std::uint64_t allowed = 0;
    std::int32_t parent = -1;
} __attribute__((packed));
constexpr unsigned createRulesetVersion = 1U << 0;
constexpr int rulePathBeneath = 1;
constexpr std::uint64_t fsReadFile = 1ULL << 2;
constexpr std::uint64_t fsReadDir = 1ULL << 3;
constexpr std::uint64_t fsRightsOfAbi1 = (1ULL << 13) - 1;  // execute .. make_sym
constexpr std::uint64_t fsRefer = 1ULL << 13;               // ABI 2
constexpr std::uint64_t fsTruncate = 1ULL << 14;            // ABI 3
constexpr std::uint64_t fsIoctlDev = 1ULL << 15;            // ABI 5
constexpr std::uint64_t netBindAndConnectTcp = 3;           // ABI 4
constexpr std::uint64_t scopeUnixAndSignals = 3;            // ABI 6

// Only reading of the system's data (poppler's character maps, fonts and
// fontconfig's caches of them, the converters iconv loads from /usr/lib);
// the document itself comes as an open descriptor. No TCP, no signals or
// abstract sockets out of the reader, where the kernel has those rights.
// Where the kernel has no Landlock, the seccomp filter stands alone; where
// it has, every step must succeed.
std::string landlock() {
    const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, createRulesetVersion);
    if (abi < 1) return {};
    RulesetAttributes ruleset;
    std::size_t size = sizeof ruleset.fs;
    ruleset.fs = fsRightsOfAbi1;
    if (abi >= 2) ruleset.fs |= fsRefer;
    if (abi >= 3) ruleset.fs |= fsTruncate;
    if (abi >= 4) {
        ruleset.net = netBindAndConnectTcp;
        size = offsetof(RulesetAttributes, scoped);
    }
    if (abi >= 5) ruleset.fs |= fsIoctlDev;
    if (abi >= 6) {
        ruleset.scoped = scopeUnixAndSignals;
        size = sizeof ruleset;
    }
    const int rules = static_cast<int>(syscall(SYS_landlock_create_ruleset, &ruleset, size, 0));
    if (rules < 0) return failed("landlock_create_ruleset");
    std::string trouble;
    for (const char* path : {"/usr/share", "/usr/lib", "/etc/fonts", "/var/cache/fontconfig"}) {
        const int folder = open(path, O_PATH | O_CLOEXEC);
        if (folder < 0) continue;  // not on this system: nothing to allow
        PathBeneath beneath;
        beneath.allowed = fsReadFile | fsReadDir;
        beneath.parent = folder;
        const bool added = syscall(SYS_landlock_add_rule, rules, rulePathBeneath, &beneath, 0) == 0;
        if (!added) trouble = failed("landlock_add_rule");
        close(folder);
        if (!added) break;
    }
    if (trouble.empty() && syscall(SYS_landlock_restrict_self, rules, 0) != 0)
        trouble = failed("landlock_restrict_self");
    close(rules);
    return trouble;
}

// What reading needs, and nothing else: any other call ends the reader
// (SIGSYS). Calls a library may try and do without are refused instead.
constexpr int allowed[] = {
    // reading what is open, and the system's data
    SCMP_SYS(read), SCMP_SYS(pread64), SCMP_SYS(readv), SCMP_SYS(preadv), SCMP_SYS(preadv2),
    SCMP_SYS(lseek), SCMP_SYS(fstat), SCMP_SYS(newfstatat), SCMP_SYS(stat), SCMP_SYS(lstat),
    SCMP_SYS(statx), SCMP_SYS(statfs), SCMP_SYS(fstatfs), SCMP_SYS(access), SCMP_SYS(faccessat),
    SCMP_SYS(faccessat2), SCMP_SYS(readlink), SCMP_SYS(readlinkat), SCMP_SYS(getdents64),
    SCMP_SYS(getcwd), SCMP_SYS(fadvise64), SCMP_SYS(close), SCMP_SYS(close_range), SCMP_SYS(dup),
    SCMP_SYS(dup2), SCMP_SYS(dup3), SCMP_SYS(fcntl),
    // a pipe of its own (AddressSanitizer probes memory through one)
    SCMP_SYS(pipe), SCMP_SYS(pipe2),
    // the report, and a library's chatter on standard error
    SCMP_SYS(write), SCMP_SYS(writev),
    // memory
    SCMP_SYS(brk), SCMP_SYS(mmap), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(mprotect),
    SCMP_SYS(madvise), SCMP_SYS(mincore),
    // threads (OCR's), their locks and their ends
    SCMP_SYS(futex), SCMP_SYS(set_robust_list), SCMP_SYS(get_robust_list), SCMP_SYS(rseq),
    SCMP_SYS(set_tid_address), SCMP_SYS(sched_yield), SCMP_SYS(sched_getaffinity),
    SCMP_SYS(sched_getparam), SCMP_SYS(sched_getscheduler), SCMP_SYS(exit), SCMP_SYS(exit_group),
    // signals to itself alone: see below
    SCMP_SYS(rt_sigaction), SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigreturn), SCMP_SYS(sigaltstack),
    // what the process is and what time it is
    SCMP_SYS(getpid), SCMP_SYS(gettid), SCMP_SYS(getppid), SCMP_SYS(getuid), SCMP_SYS(geteuid),
    SCMP_SYS(getgid), SCMP_SYS(getegid), SCMP_SYS(getresuid), SCMP_SYS(getresgid),
    SCMP_SYS(getpriority), SCMP_SYS(getrlimit), SCMP_SYS(getrusage), SCMP_SYS(times),
    SCMP_SYS(uname), SCMP_SYS(sysinfo), SCMP_SYS(getrandom), SCMP_SYS(getcpu),
    SCMP_SYS(clock_gettime), SCMP_SYS(clock_getres), SCMP_SYS(gettimeofday), SCMP_SYS(time),
    SCMP_SYS(nanosleep), SCMP_SYS(clock_nanosleep)};

// Tried by libraries that go on without: name lookups, a terminal's size,
// a cache written back, locks. Refused, not fatal.
constexpr int refused[] = {
    SCMP_SYS(socket),   SCMP_SYS(socketpair), SCMP_SYS(ioctl),       SCMP_SYS(prctl),
    SCMP_SYS(flock),    SCMP_SYS(umask),      SCMP_SYS(creat),       SCMP_SYS(mkdir),
    SCMP_SYS(mkdirat),  SCMP_SYS(unlink),     SCMP_SYS(unlinkat),    SCMP_SYS(rename),
    SCMP_SYS(renameat), SCMP_SYS(renameat2),  SCMP_SYS(link),        SCMP_SYS(linkat),
    SCMP_SYS(symlink),  SCMP_SYS(symlinkat),  SCMP_SYS(truncate),    SCMP_SYS(ftruncate),
    SCMP_SYS(chmod),    SCMP_SYS(fchmod),     SCMP_SYS(fchmodat),    SCMP_SYS(utimensat),
    SCMP_SYS(fsync),    SCMP_SYS(fdatasync),  SCMP_SYS(memfd_create)};

std::string filter() {
    scmp_filter_ctx context = seccomp_init(SCMP_ACT_KILL_PROCESS);
    if (context == nullptr) return "seccomp_init failed";
    bool whole = true;
    const auto add = [&](std::uint32_t action, int call, unsigned count = 0,
                         scmp_arg_cmp comparison = {}) {
        whole = whole && (count == 0 ? seccomp_rule_add(context, action, call, 0)
                                     : seccomp_rule_add(context, action, call, 1, comparison)) == 0;
    };
    for (const int call : allowed) add(SCMP_ACT_ALLOW, call);
    for (const int call : refused) add(SCMP_ACT_ERRNO(EPERM), call);
    // Files opened for reading only; an open to write is refused.
    constexpr scmp_datum_t writing = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND;
    add(SCMP_ACT_ALLOW, SCMP_SYS(open), 1, SCMP_A1(SCMP_CMP_MASKED_EQ, writing, 0));
    add(SCMP_ACT_ALLOW, SCMP_SYS(openat), 1, SCMP_A2(SCMP_CMP_MASKED_EQ, writing, 0));
    for (const scmp_datum_t flag : {O_WRONLY, O_RDWR, O_CREAT, O_TRUNC, O_APPEND}) {
        add(SCMP_ACT_ERRNO(EPERM), SCMP_SYS(open), 1, SCMP_A1(SCMP_CMP_MASKED_EQ, flag, flag));
        add(SCMP_ACT_ERRNO(EPERM), SCMP_SYS(openat), 1, SCMP_A2(SCMP_CMP_MASKED_EQ, flag, flag));
    }
    // openat2's flags and clone3's are behind a pointer the filter cannot
    // read: glibc falls back to openat and clone, whose it can.
    add(SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(openat2));
    add(SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3));
    // Threads, never processes.
    add(SCMP_ACT_ALLOW, SCMP_SYS(clone), 1,
        SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD));
    // Limits read, never set.
    add(SCMP_ACT_ALLOW, SCMP_SYS(prlimit64), 1, SCMP_A2(SCMP_CMP_EQ, 0));
    // Signals to itself alone (abort), never to the site or another process.
    const auto self = static_cast<scmp_datum_t>(getpid());
    add(SCMP_ACT_ALLOW, SCMP_SYS(kill), 1, SCMP_A0(SCMP_CMP_EQ, self));
    add(SCMP_ACT_ALLOW, SCMP_SYS(tgkill), 1, SCMP_A0(SCMP_CMP_EQ, self));
    add(SCMP_ACT_ALLOW, SCMP_SYS(rt_tgsigqueueinfo), 1, SCMP_A0(SCMP_CMP_EQ, self));
    whole = whole && seccomp_load(context) == 0;
    seccomp_release(context);
    return whole ? std::string() : "the seccomp filter could not be loaded";
}

}  // namespace

std::string containReader(const ReaderLimits& limits) {
    // A reader whose site has gone (killed, crashed) ends with it; a site
    // that went before this line is seen as a parent changed.
    const pid_t site = getppid();
    if (prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0) return failed("pdeathsig");
    if (getppid() != site) return "the site has gone";
    // Past the soft CPU limit SIGXCPU; a second later, SIGKILL.
    if ((addressSpaceLimited && !limit(RLIMIT_AS, limits.addressSpace, limits.addressSpace)) ||
        !limit(RLIMIT_CPU, limits.cpuSeconds, limits.cpuSeconds + 1) ||
        !limit(RLIMIT_FSIZE, 0, 0) || !limit(RLIMIT_CORE, 0, 0) ||
        !limit(RLIMIT_NOFILE, mostOpenFiles, mostOpenFiles))
        return failed("setrlimit");
    if (setpriority(PRIO_PROCESS, 0, 19) != 0) return failed("setpriority");
    // Lowest best-effort I/O where the scheduler has classes; none is fine.
    syscall(SYS_ioprio_set, ioprioWhoProcess, 0,
            ioprioClassBestEffort << ioprioClassShift | ioprioLowest);
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return failed("no_new_privs");
    if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) return failed("dumpable");
    if (std::string trouble = landlock(); !trouble.empty()) return trouble;
    return filter();
}

}  // namespace osmerin::docsite

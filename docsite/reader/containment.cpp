#include "docsite/reader/containment.h"

#include <fcntl.h>
#include <linux/landlock.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

namespace osmerin::docsite {
namespace {

// ioprio_set's values, which glibc gives no header for.
constexpr int ioprioWhoProcess = 1;
constexpr int ioprioClassIdle = 3;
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

// Only reading of the system's data (poppler's character maps, fonts, the
// converters iconv loads from /usr/lib); the document itself comes as an
// open descriptor. Where the kernel has no
// Landlock, the seccomp filter stands alone.
void landlock() {
    const int abi = static_cast<int>(
        syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION));
    if (abi < 1) return;
    landlock_ruleset_attr ruleset{};
    ruleset.handled_access_fs =
        LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_READ_FILE |
        LANDLOCK_ACCESS_FS_READ_DIR | LANDLOCK_ACCESS_FS_REMOVE_DIR |
        LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_CHAR |
        LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG | LANDLOCK_ACCESS_FS_MAKE_SOCK |
        LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK | LANDLOCK_ACCESS_FS_MAKE_SYM;
    const int rules =
        static_cast<int>(syscall(SYS_landlock_create_ruleset, &ruleset, sizeof ruleset, 0));
    if (rules < 0) return;
    for (const char* path : {"/usr/share", "/usr/lib", "/etc/fonts"}) {
        const int folder = open(path, O_PATH | O_CLOEXEC);
        if (folder < 0) continue;
        landlock_path_beneath_attr beneath{};
        beneath.allowed_access = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
        beneath.parent_fd = folder;
        syscall(SYS_landlock_add_rule, rules, LANDLOCK_RULE_PATH_BENEATH, &beneath, 0);
        close(folder);
    }
    syscall(SYS_landlock_restrict_self, rules, 0);
    close(rules);
}

std::string filter() {
    scmp_filter_ctx context = seccomp_init(SCMP_ACT_ALLOW);
    if (context == nullptr) return "seccomp_init failed";
    const auto deny = [&](int call) {
        return seccomp_rule_add(context, SCMP_ACT_ERRNO(EPERM), call, 0) == 0;
    };
    bool whole = true;
    for (const int call : {SCMP_SYS(socket),
                           SCMP_SYS(socketpair),
                           SCMP_SYS(connect),
                           SCMP_SYS(bind),
                           SCMP_SYS(listen),
                           SCMP_SYS(accept),
                           SCMP_SYS(accept4),
                           SCMP_SYS(execve),
                           SCMP_SYS(execveat),
                           SCMP_SYS(fork),
                           SCMP_SYS(vfork),
                           SCMP_SYS(ptrace),
                           SCMP_SYS(process_vm_writev),
                           SCMP_SYS(creat),
                           SCMP_SYS(mkdir),
                           SCMP_SYS(mkdirat),
                           SCMP_SYS(unlink),
                           SCMP_SYS(unlinkat),
                           SCMP_SYS(rmdir),
                           SCMP_SYS(rename),
                           SCMP_SYS(renameat),
                           SCMP_SYS(renameat2),
                           SCMP_SYS(link),
                           SCMP_SYS(linkat),
                           SCMP_SYS(symlink),
                           SCMP_SYS(symlinkat),
                           SCMP_SYS(truncate),
                           SCMP_SYS(chmod),
                           SCMP_SYS(fchmodat),
                           SCMP_SYS(chown),
                           SCMP_SYS(lchown),
                           SCMP_SYS(fchownat),
                           SCMP_SYS(mknod),
                           SCMP_SYS(mknodat),
                           SCMP_SYS(mount),
                           SCMP_SYS(setxattr),
                           SCMP_SYS(lsetxattr),
                           SCMP_SYS(removexattr),
                           SCMP_SYS(lremovexattr)})
        whole = whole && deny(call);
    // openat2's flags are behind a pointer the filter cannot read: glibc
    // falls back to openat, whose flags it can.
    whole = whole && seccomp_rule_add(context, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(openat2), 0) == 0 &&
            seccomp_rule_add(context, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0;
    // Threads, never processes.
    whole = whole && seccomp_rule_add(context, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(clone), 1,
                                      SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0)) == 0;
    // Files opened for reading only.
    for (const int flag : {O_WRONLY, O_RDWR, O_CREAT, O_TRUNC, O_APPEND}) {
        whole = whole &&
                seccomp_rule_add(context, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(open), 1,
                                 SCMP_A1(SCMP_CMP_MASKED_EQ, static_cast<scmp_datum_t>(flag),
                                         static_cast<scmp_datum_t>(flag))) == 0 &&
                seccomp_rule_add(context, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(openat), 1,
                                 SCMP_A2(SCMP_CMP_MASKED_EQ, static_cast<scmp_datum_t>(flag),
                                         static_cast<scmp_datum_t>(flag))) == 0;
    }
    whole = whole && seccomp_load(context) == 0;
    seccomp_release(context);
    return whole ? std::string() : "the seccomp filter could not be loaded";
}

}  // namespace

std::string containReader(const ReaderLimits& limits) {
    // Past the soft CPU limit SIGXCPU; a second later, SIGKILL.
    if ((addressSpaceLimited && !limit(RLIMIT_AS, limits.addressSpace, limits.addressSpace)) ||
        !limit(RLIMIT_CPU, limits.cpuSeconds, limits.cpuSeconds + 1) ||
        !limit(RLIMIT_FSIZE, 0, 0) || !limit(RLIMIT_CORE, 0, 0) ||
        !limit(RLIMIT_NOFILE, mostOpenFiles, mostOpenFiles))
        return failed("setrlimit");
    if (setpriority(PRIO_PROCESS, 0, 19) != 0) return failed("setpriority");
    // Idle I/O where the scheduler has it; the CPU's idle priority anyway.
    syscall(SYS_ioprio_set, ioprioWhoProcess, 0, ioprioClassIdle << ioprioClassShift);
    const sched_param none{};
    sched_setscheduler(0, SCHED_IDLE, &none);
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return failed("no_new_privs");
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    landlock();
    return filter();
}

}  // namespace osmerin::docsite

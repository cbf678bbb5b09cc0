#include "docsite/reader/reader_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <system_error>

namespace osmerin::docsite {
namespace {

using Clock = std::chrono::steady_clock;

// What a page says for each way the reader ends.
std::string failureOf(ReaderExit exit) {
    switch (exit) {
        case ReaderExit::read:
            return {};
        case ReaderExit::notReadable:
            return "文件已损坏，或不是可读的 PDF 或 Word 文档";
        case ReaderExit::locked:
            return "有密码保护";
        case ReaderExit::outOfMemory:
            return "超出内存限制";
        case ReaderExit::notContained:
            return "读取程序无法设置限制，未读取";
    }
    return "读取程序以未知代码 " + std::to_string(static_cast<int>(exit)) + " 结束";
}

// In words a person reads, not a signal's name.
std::string failureOfSignal(int signal) {
    if (signal == SIGXCPU) return "超出 CPU 时间限制";
    if (signal == SIGSYS) return "读取程序试图越出安全限制，已停止";
    return "读取程序出错，已停止";
}

// Resident bytes of `pid`, from the second field of /proc/PID/statm.
std::size_t residentOf(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/statm", static_cast<int>(pid));
    std::FILE* file = std::fopen(path, "re");
    if (file == nullptr) return 0;
    unsigned long size = 0;
    unsigned long resident = 0;
    const int got = std::fscanf(file, "%lu %lu", &size, &resident);
    std::fclose(file);
    return got == 2 ? resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

struct Pipe {
    int out = -1;  // read here
    int in = -1;   // the reader writes
    ~Pipe() {
        if (out >= 0) close(out);
        if (in >= 0) close(in);
    }
};

constexpr const char* unrecognised = "读取程序的输出无法识别";

// What a reader is run for: its option, if any, and the most it may write.
struct Run {
    const char* option = nullptr;
    std::size_t mostOutput;
    const char* tooMuch;  // why, where it writes more
};

// What one reader wrote, where it ended well.
struct RunOutcome {
    std::optional<std::string> output;
    std::string failure;
    bool startFailed = false;
    // How it ended, where it ended by itself with a failure.
    std::optional<ReaderExit> exit = std::nullopt;
};

RunOutcome startFailed(const char* why) {
    RunOutcome outcome;
    outcome.failure = std::string("无法启动读取程序：") + why;
    outcome.startFailed = true;
    return outcome;
}

// One reader, `program`, on the document.
RunOutcome runReader(const std::filesystem::path& program, const Run& run, int document,
                     const ReaderSettings& settings, const std::atomic<bool>* cancelled) {
    Pipe pipe;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return startFailed(strerror(errno));
    pipe.out = ends[0];
    pipe.in = ends[1];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, document, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipe.in, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Nothing of the site's own (its sockets, its store) reaches the reader,
    // whether or not it was opened close-on-exec.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // The reader starts at the document's beginning, whoever read it before.
    lseek(document, 0, SEEK_SET);
    const std::string path = program.native();
    char* const argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>(run.option), nullptr};
    char* const environment[] = {nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environment);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return startFailed(strerror(spawned));
    close(pipe.in);
    pipe.in = -1;

    RunOutcome outcome;
    std::string output;
    const auto deadline = Clock::now() + settings.wallClock;
    bool killed = false;
    const auto kill = [&](std::string why) {
        ::kill(pid, SIGKILL);
        outcome.failure = std::move(why);
        killed = true;
    };
    char buffer[64 * 1024];
    for (;;) {
        pollfd wait{pipe.out, POLLIN, 0};
        const int ready = poll(&wait, 1, 50);
        if (ready > 0) {
            const ssize_t got = read(pipe.out, buffer, sizeof buffer);
            if (got == 0) break;
            if (got > 0) output.append(buffer, static_cast<std::size_t>(got));
            if (output.size() > run.mostOutput) {
                kill(run.tooMuch);
                break;
            }
            if (got > 0) continue;
        }
        if (cancelled != nullptr && *cancelled) {
            kill("读取已取消");
            outcome.startFailed = true;
            break;
        }
        if (Clock::now() >= deadline) {
            kill("读取超过 " + std::to_string(settings.wallClock.count() / 1000) + " 秒，已停止");
            break;
        }
        if (residentOf(pid) > settings.mostResident) {
            kill("超出内存限制");
            break;
        }
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (killed) return outcome;
    if (WIFSIGNALED(status)) {
        outcome.failure = failureOfSignal(WTERMSIG(status));
        return outcome;
    }
    const auto exit = static_cast<ReaderExit>(WEXITSTATUS(status));
    if (exit != ReaderExit::read) {
        outcome.failure = failureOf(exit);
        outcome.exit = exit;
        return outcome;
    }
    outcome.output = std::move(output);
    return outcome;
}

// A document's reading from what its reader wrote.
ReadOutcome readingOf(RunOutcome run) {
    ReadOutcome outcome;
    outcome.failure = std::move(run.failure);
    outcome.startFailed = run.startFailed;
    if (!run.output) return outcome;
    outcome.read = readReport(*run.output);
    if (!outcome.read) outcome.failure = unrecognised;
    return outcome;
}

ReadOutcome readDocument(const std::filesystem::path& program, int document,
                         const ReaderSettings& settings, const std::atomic<bool>* cancelled) {
    // A report is a document's text and a few lines more.
    const Run run{nullptr, mostText + 16 * 1024, unrecognised};
    return readingOf(runReader(program, run, document, settings, cancelled));
}

}  // namespace

ReadOutcome readInReader(int document, const ReaderSettings& settings,
                         const std::atomic<bool>* cancelled) {
    // Only its first bytes are looked at here: a zip is a Word document.
    char magic[4] = {};
    const bool zip =
        pread(document, magic, sizeof magic, 0) == sizeof magic && isZip(magic, sizeof magic);
    if (zip && !settings.fullProgram.empty())
        return readDocument(settings.fullProgram, document, settings, cancelled);
    ReadOutcome outcome = readDocument(settings.program, document, settings, cancelled);
    if (!outcome.read || !outcome.read->scanned || !settings.ocr || settings.fullProgram.empty())
        return outcome;
    // The cover of a scan, as OCR reads it; a scan it cannot read keeps
    // what the first reader found (its text, if any), and nothing fails.
    const ReadOutcome scan = readDocument(settings.fullProgram, document, settings, cancelled);
    if (scan.startFailed && cancelled != nullptr && *cancelled) return scan;
    if (scan.read && (!scan.read->number.empty() || !scan.read->title.empty())) {
        outcome.read->number = scan.read->number;
        outcome.read->title = scan.read->title;
        outcome.read->byOcr = scan.read->byOcr;
        outcome.read->facts = scan.read->facts;
    }
    return outcome;
}

SheetOutcome readSheetInReader(int document, const ReaderSettings& settings,
                               const std::atomic<bool>* cancelled) {
    SheetOutcome outcome;
    if (settings.fullProgram.empty()) {
        outcome.failure = "没有能读取 Excel 工作簿的读取程序";
        outcome.startFailed = true;
        return outcome;
    }
    const std::string tooLarge =
        "表格转为文字后大于 " + std::to_string(mostListBytes >> 20) + " MB，未读";
    // The reader stops a row past the most that is read.
    const Run run{"--sheet", mostListBytes + (std::size_t{1} << 20), tooLarge.c_str()};
    RunOutcome ran = runReader(settings.fullProgram, run, document, settings, cancelled);
    outcome.startFailed = ran.startFailed;
    if (ran.output && ran.output->size() > mostListBytes) {
        outcome.failure = tooLarge;
    } else if (ran.output) {
        outcome.csv = std::move(ran.output);
    } else {
        outcome.failure = ran.exit == ReaderExit::notReadable
                              ? "文件已损坏，或不是 Excel 工作簿（.xlsx）"
                              : std::move(ran.failure);
    }
    return outcome;
}

ReaderSettings readersBeside(const std::filesystem::path& program) {
    const auto found = [&](const char* name) {
        std::error_code error;
        // Never a reader found from the working folder.
        const auto beside = program.parent_path() / name;
        if (program.is_absolute() && std::filesystem::exists(beside, error)) return beside;
        const auto installed = std::filesystem::path(OSMERIN_READERS) / name;
        return std::filesystem::exists(installed, error) ? installed : std::filesystem::path();
    };
    ReaderSettings settings;
    settings.program = found("osmerin-read");
    settings.fullProgram = found("osmerin-read-full");
    return settings;
}

}  // namespace osmerin::docsite

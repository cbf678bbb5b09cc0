// A program the bench runs beside itself, quiet, on a loopback port, and
// nginx's place.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "bench/http_load.h"
#include "tests/support/http_exchange.h"

extern char** environ;

namespace osmerin::bench {

inline constexpr const char* nginxProgram = "/usr/sbin/nginx";

// A program of the bench's own, quiet, stopped when this goes.
class Child {
  public:
    // Spawns the program, then tries the port every 50 ms until a connection succeeds or patience
    // runs out; answering() tells which.
    Child(std::vector<std::string> arguments, int port, std::chrono::seconds patience) {
        using namespace std::chrono_literals;
        // These pointers lead into the strings of arguments, which live until the constructor
        // returns, past the spawn that needs them.
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        // posix_spawn does not search PATH, so the first argument must be a path such as
        // nginxProgram. A failed spawn sets pid_ to -1, which skips the wait below.
        if (posix_spawn(&pid_, argv[0], &quiet, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&quiet);
        for (const auto until = Clock::now() + patience; pid_ > 0 && Clock::now() < until;) {
            if (const int fd = testing::connectTo(port); fd >= 0) {
                close(fd);
                answering_ = true;
                break;
            }
            std::this_thread::sleep_for(50ms);
        }
    }
    ~Child() {
        // Without this check a failed spawn would reach kill with -1, which signals every process
        // the user may signal.
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        // Reaps the child so that no zombie stays behind; this blocks until it has exited.
        waitpid(pid_, nullptr, 0);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    bool answering() const { return answering_; }
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    bool answering_ = false;
};

}  // namespace osmerin::bench

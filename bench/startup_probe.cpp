// Preloaded by the start-up bench into the program it measures: when the
// first window is exposed it notes the time, lets the program idle, notes
// its resident memory, writes both to the descriptor the bench names and
// quits the program. The programs themselves know nothing of it.
#include <time.h>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>

#include "bench/proc_status.h"

namespace {

constexpr int idleMs = 500;

long long monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

class FirstExpose : public QObject {
  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (exposedNs_ == 0 && event->type() == QEvent::Expose && watched->isWindowType() &&
            static_cast<QWindow*>(watched)->isExposed()) {
            exposedNs_ = monotonicNs();
            QTimer::singleShot(idleMs, this, [this] { report(); });
        }
        return false;
    }

  private:
    void report() {
        if (const char* fd = std::getenv("STARTUP_PROBE_FD")) {
            if (FILE* out = fdopen(std::atoi(fd), "w")) {
                std::fprintf(out, "%lld %ld\n", exposedNs_, osmerin::bench::statusKiB("VmRSS:"));
                std::fclose(out);
            }
        }
        QCoreApplication::quit();
    }

    long long exposedNs_ = 0;
};

void watch() {
    QCoreApplication::instance()->installEventFilter(new FirstExpose);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(watch)

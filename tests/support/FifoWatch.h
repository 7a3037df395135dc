#pragma once
// Watches a FIFO while a test runs code that must never open it for reading
// (such an open, with no writer, would block for good). A thread keeps trying
// a writer's open that does not wait: it succeeds only while a reader has the
// FIFO open or waits in its open, and then also lets that reader go on, so a
// fault shows as a count instead of a hang.

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace vqtest {

class FifoWatch {
public:
    explicit FifoWatch(const std::string& path)
        : watcher([this, path] {
              while (!stop) {
                  int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                  if (fd >= 0) {
                      ++opens;
                      ::close(fd);
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
          }) {}
    ~FifoWatch() { finish(); }
    FifoWatch(const FifoWatch&) = delete;
    FifoWatch& operator=(const FifoWatch&) = delete;

    // Stops watching; the number of times a reader was found.
    int finish() {
        stop = true;
        if (watcher.joinable()) watcher.join();
        return opens;
    }

private:
    std::atomic<bool> stop{false};
    std::atomic<int> opens{0};
    std::thread watcher;
};

}  // namespace vqtest

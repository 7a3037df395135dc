// Threads and locks through the SDL back ends.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "SDL2.0Backend/SDL2.0CriticalSection.h"
#include "SDL2.0Backend/SDL2.0Thread.h"
#include "SoundTestSupport.h"
#include "helper/Thread.h"

namespace {

const std::string noBackend = "Thread: No backend thread implementation exists!";
const std::string noThread = "SDL1.2Thread: Calling waitToFinish() on a non-existent thread.";

class CountingThread : public Thread {
public:
    CountingThread() : Thread("CountingThread") {}
    ~CountingThread() override { waitToFinish(); }
    bool run() override {
        runs.fetch_add(1);
        while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    }
    std::atomic<int> runs{0};
    std::atomic<bool> release{false};
};

class QuietThread : public Thread {
public:
    QuietThread() : Thread("QuietThread") {}
    bool run() override { return false; }
};

class CountingCreator : public BackendThread::Creator {
public:
    std::shared_ptr<BackendThread> create() override {
        ++creates;
        return nullptr;
    }
    void sleep(unsigned int) override { ++sleeps; }
    int creates = 0, sleeps = 0;
};

}  // namespace

// The order matters here: the first part runs before any creator exists in
// this process, so it is one test.
TEST(Thread, BeforeAndAfterTheCreatorIsInstalled) {
    soundtest::enableLog();
    const size_t mark = soundtest::logText().size();

    // Without a creator: sleep returns at once, a thread has no back end.
    const auto before = std::chrono::steady_clock::now();
    Thread::sleep(2000);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
    {
        QuietThread early;
        EXPECT_FALSE(early.start(&early));
        EXPECT_EQ(soundtest::countInLog(noBackend, mark), 1);
    }
    EXPECT_EQ(soundtest::countInLog(noThread, mark), 0) << "a thread without back end neither waits nor logs";

    // The first creator stays; a second one is refused with a message.
    Thread::setBackendCreator(&SDL2_0Thread::creator);
    CountingCreator second;
    Thread::setBackendCreator(&second);
    EXPECT_EQ(soundtest::countInLog("Thread: Trying to add multiple BackendThread::Creators!", mark), 1);
    {
        CountingThread thread;
        EXPECT_EQ(second.creates, 0);
        const auto sleepStart = std::chrono::steady_clock::now();
        Thread::sleep(30);
        EXPECT_GE(std::chrono::steady_clock::now() - sleepStart, std::chrono::milliseconds(29));
        EXPECT_EQ(second.sleeps, 0);

        // Starting twice makes one thread; the second start reports it runs.
        EXPECT_TRUE(thread.start(&thread));
        EXPECT_TRUE(thread.start(&thread));
        for (int i = 0; i < 2000 && thread.runs.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        thread.release = true;
        thread.waitToFinish();
        EXPECT_EQ(thread.runs.load(), 1);
    }
    EXPECT_EQ(soundtest::countInLog(noThread, mark), 0) << "a thread waited for early is not waited for again";

    // A thread never started logs its missing thread when destroyed.
    { QuietThread idle; }
    EXPECT_EQ(soundtest::countInLog(noThread, mark), 1);

    // The entry reports run's result as the exit code.
    QuietThread quiet;
    EXPECT_EQ(Thread::threadEntry(&quiet), 0);
    CountingThread counting;
    counting.release = true;
    EXPECT_EQ(Thread::threadEntry(&counting), 1);
}

TEST(CritSec, SemaphoreOfOneKeepsTwoThreadsApart) {
    SDL2_0CriticalSection lock;
    ASSERT_TRUE(lock.lock());
    std::atomic<bool> entered{false};
    std::thread other([&] {
        EXPECT_TRUE(lock.lock());
        entered = true;
        lock.unlock();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(entered.load()) << "the second locker waits";
    lock.unlock();
    other.join();
    EXPECT_TRUE(entered.load());

    std::shared_ptr<BackendCritSec> made = SDL2_0CriticalSection::creator.create();
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->lock());
    made->unlock();
    CritSec::setBackendCreator(&SDL2_0CriticalSection::creator);
}

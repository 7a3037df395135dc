#pragma once
// Named threads and critical sections behind replaceable back ends. The
// program's entry installs the back ends' creators before any Thread exists;
// without a creator a Thread has no back end and never runs.

#include <memory>
#include <string>

// One operating-system thread, made by the installed back end.
class BackendThread {
public:
    typedef int (*Entry)(void* data);

    class Creator {
    public:
        virtual ~Creator() = default;
        // A new back-end thread that is not running yet.
        virtual std::shared_ptr<BackendThread> create() = 0;
        // The calling thread sleeps; any thread may call it.
        virtual void sleep(unsigned int milliseconds) = 0;
    };

    virtual ~BackendThread() = default;
    // Runs entry(data) on a new thread; a second start while a thread exists
    // makes none. True when a thread exists.
    virtual bool start(Entry entry, const std::string& name, void* data) = 0;
    // Blocks until the thread has ended; logs when there is no thread.
    virtual void waitToFinish() = 0;
};

// A named object whose run() executes on its own thread. run() decides when
// to return; the owner stops it through a flag of its own.
class Thread {
public:
    // Main thread, before any Thread exists. The first creator stays.
    static void setBackendCreator(BackendThread::Creator* creator);
    // Sleeps through the installed creator; returns at once without one.
    // Any thread.
    static void sleep(unsigned int milliseconds);

    // name is UTF-8. Takes a back end from the installed creator, if any.
    explicit Thread(const std::string& name);
    // Waits for the thread, if the back end still exists. This comes after
    // the derived classes are destroyed: a derived class whose run() uses its
    // own members calls waitToFinish() in its destructor first.
    virtual ~Thread();

    // Owner's thread: runs threadEntry(data) on a new thread; data is the
    // Thread to run. False when no thread could be made.
    bool start(void* data);
    // Owner's thread: blocks until run() has returned, then releases the back
    // end, so the destructor neither waits nor logs again.
    void waitToFinish();

    // The body of the thread; runs on the new thread.
    virtual bool run() = 0;

    // Runs on the new thread: run() on data as a Thread; 1 when it returned
    // true, 0 otherwise.
    static int threadEntry(void* data);

    const std::string& getName() const { return name; }

private:
    std::string name;
    std::shared_ptr<BackendThread> backend;
};

// One lock, made by the installed back end. Not recursive.
class BackendCritSec {
public:
    class Creator {
    public:
        virtual ~Creator() = default;
        virtual std::shared_ptr<BackendCritSec> create() = 0;
    };

    virtual ~BackendCritSec() = default;
    // Blocks until the lock is held; false when the lock does not exist.
    virtual bool lock() = 0;
    virtual void unlock() = 0;
};

class CritSec {
public:
    // Main thread, before other threads exist; replaces any earlier creator.
    static void setBackendCreator(BackendCritSec::Creator* creator);
};

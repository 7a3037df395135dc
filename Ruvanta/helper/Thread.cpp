/*
 * Keeps the installed thread and lock creators in file-scope pointers that every Thread shares. A
 * Thread takes its back end when it is constructed, so one built before setBackendCreator keeps
 * none. start() hands the back end threadEntry, which calls run() on the passed object.
 */
#include "helper/Thread.h"

#include "helper/DebugFile.h"

namespace {
BackendThread::Creator* threadCreator = nullptr;
BackendCritSec::Creator* critSecCreator = nullptr;
}  // namespace

void Thread::setBackendCreator(BackendThread::Creator* creator) {
    if (threadCreator) {
        RVT_LOG(L"Thread: Trying to add multiple BackendThread::Creators!");
        return;
    }
    threadCreator = creator;
}

void Thread::sleep(unsigned int milliseconds) {
    if (threadCreator) threadCreator->sleep(milliseconds);
}

Thread::Thread(const std::string& name) : name(name) {
    // Without a creator, backend stays null: start() then logs and fails, and waitToFinish() and
    // the destructor do nothing.
    if (threadCreator) backend = threadCreator->create();
}

Thread::~Thread() {
    if (backend) backend->waitToFinish();
    backend.reset();
}

bool Thread::start(void* data) {
    if (!backend) {
        RVT_LOG(L"Thread: No backend thread implementation exists!");
        return false;
    }
    return backend->start(&Thread::threadEntry, name, data);
}

void Thread::waitToFinish() {
    if (!backend) return;
    backend->waitToFinish();
    backend.reset();
}

int Thread::threadEntry(void* data) { return static_cast<Thread*>(data)->run() ? 1 : 0; }

void CritSec::setBackendCreator(BackendCritSec::Creator* creator) { critSecCreator = creator; }

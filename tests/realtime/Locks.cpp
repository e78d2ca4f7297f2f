// Lock and wait functions of this program, counting for the audio callback
// stretches. Defined in the executable, they come first in the global lookup
// scope, so the module binds its imports of them here; the real ones are
// found behind them with RTLD_NEXT. syscall() is counted too: the C++
// runtime reaches futex waits (atomic wait, contended static init) through it.
#include "tests/realtime/AudioCallback.h"

#include <atomic>
#include <cstdarg>
#include <ctime>

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>

namespace {

void countLock() noexcept {
    if (rtproof::CallbackCounts* counts = rtproof::countingThread())
        ++counts->locks;
}

// The next definition of a function after this program's own, looked up on
// first use. No static-local guard here: contended guards wait through
// syscall(), which is interposed as well.
template <class Function> class Next {
public:
    explicit constexpr Next(const char* name) : name_(name) {}

    Function* operator*() {
        Function* function = function_.load(std::memory_order_acquire);
        if (!function) {
            function = reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name_));
            function_.store(function, std::memory_order_release);
        }
        return function;
    }

private:
    const char* name_;
    std::atomic<Function*> function_{nullptr};
};

template <class Function, class... Arguments> int countedLock(Next<Function>& next, Arguments... arguments) {
    countLock();
    return (*next)(arguments...);
}

Next<int(pthread_mutex_t*)> mutexLock("pthread_mutex_lock");
Next<int(pthread_mutex_t*)> mutexTrylock("pthread_mutex_trylock");
Next<int(pthread_mutex_t*, const timespec*)> mutexTimedlock("pthread_mutex_timedlock");
Next<int(pthread_mutex_t*, clockid_t, const timespec*)> mutexClocklock("pthread_mutex_clocklock");
Next<int(pthread_rwlock_t*)> rwlockRdlock("pthread_rwlock_rdlock");
Next<int(pthread_rwlock_t*)> rwlockWrlock("pthread_rwlock_wrlock");
Next<int(pthread_rwlock_t*)> rwlockTryrdlock("pthread_rwlock_tryrdlock");
Next<int(pthread_rwlock_t*)> rwlockTrywrlock("pthread_rwlock_trywrlock");
Next<int(pthread_rwlock_t*, const timespec*)> rwlockTimedrdlock("pthread_rwlock_timedrdlock");
Next<int(pthread_rwlock_t*, const timespec*)> rwlockTimedwrlock("pthread_rwlock_timedwrlock");
Next<int(pthread_rwlock_t*, clockid_t, const timespec*)> rwlockClockrdlock("pthread_rwlock_clockrdlock");
Next<int(pthread_rwlock_t*, clockid_t, const timespec*)> rwlockClockwrlock("pthread_rwlock_clockwrlock");
Next<int(pthread_spinlock_t*)> spinLock("pthread_spin_lock");
Next<int(pthread_spinlock_t*)> spinTrylock("pthread_spin_trylock");
Next<int(pthread_cond_t*, pthread_mutex_t*)> condWait("pthread_cond_wait");
Next<int(pthread_cond_t*, pthread_mutex_t*, const timespec*)> condTimedwait("pthread_cond_timedwait");
Next<int(pthread_cond_t*, pthread_mutex_t*, clockid_t, const timespec*)> condClockwait("pthread_cond_clockwait");
Next<int(sem_t*)> semWait("sem_wait");
Next<int(sem_t*)> semTrywait("sem_trywait");
Next<int(sem_t*, const timespec*)> semTimedwait("sem_timedwait");
Next<int(sem_t*, clockid_t, const timespec*)> semClockwait("sem_clockwait");
Next<long(long, long, long, long, long, long, long)> nextSyscall("syscall");

} // namespace

// Exported from the executable whatever the build's visibility preset.
#pragma GCC visibility push(default)

extern "C" {

int pthread_mutex_lock(pthread_mutex_t* mutex) {
    return countedLock(mutexLock, mutex);
}
int pthread_mutex_trylock(pthread_mutex_t* mutex) {
    return countedLock(mutexTrylock, mutex);
}
int pthread_mutex_timedlock(pthread_mutex_t* mutex, const timespec* until) {
    return countedLock(mutexTimedlock, mutex, until);
}
int pthread_mutex_clocklock(pthread_mutex_t* mutex, clockid_t clock, const timespec* until) {
    return countedLock(mutexClocklock, mutex, clock, until);
}

int pthread_rwlock_rdlock(pthread_rwlock_t* lock) {
    return countedLock(rwlockRdlock, lock);
}
int pthread_rwlock_wrlock(pthread_rwlock_t* lock) {
    return countedLock(rwlockWrlock, lock);
}
int pthread_rwlock_tryrdlock(pthread_rwlock_t* lock) {
    return countedLock(rwlockTryrdlock, lock);
}
int pthread_rwlock_trywrlock(pthread_rwlock_t* lock) {
    return countedLock(rwlockTrywrlock, lock);
}
int pthread_rwlock_timedrdlock(pthread_rwlock_t* lock, const timespec* until) {
    return countedLock(rwlockTimedrdlock, lock, until);
}
int pthread_rwlock_timedwrlock(pthread_rwlock_t* lock, const timespec* until) {
    return countedLock(rwlockTimedwrlock, lock, until);
}
int pthread_rwlock_clockrdlock(pthread_rwlock_t* lock, clockid_t clock, const timespec* until) {
    return countedLock(rwlockClockrdlock, lock, clock, until);
}
int pthread_rwlock_clockwrlock(pthread_rwlock_t* lock, clockid_t clock, const timespec* until) {
    return countedLock(rwlockClockwrlock, lock, clock, until);
}

int pthread_spin_lock(pthread_spinlock_t* lock) {
    return countedLock(spinLock, lock);
}
int pthread_spin_trylock(pthread_spinlock_t* lock) {
    return countedLock(spinTrylock, lock);
}

int pthread_cond_wait(pthread_cond_t* condition, pthread_mutex_t* mutex) {
    return countedLock(condWait, condition, mutex);
}
int pthread_cond_timedwait(pthread_cond_t* condition, pthread_mutex_t* mutex, const timespec* until) {
    return countedLock(condTimedwait, condition, mutex, until);
}
int pthread_cond_clockwait(pthread_cond_t* condition, pthread_mutex_t* mutex, clockid_t clock, const timespec* until) {
    return countedLock(condClockwait, condition, mutex, clock, until);
}

int sem_wait(sem_t* semaphore) {
    return countedLock(semWait, semaphore);
}
int sem_trywait(sem_t* semaphore) {
    return countedLock(semTrywait, semaphore);
}
int sem_timedwait(sem_t* semaphore, const timespec* until) {
    return countedLock(semTimedwait, semaphore, until);
}
int sem_clockwait(sem_t* semaphore, clockid_t clock, const timespec* until) {
    return countedLock(semClockwait, semaphore, clock, until);
}

// glibc's syscall() takes the number and up to six arguments in registers;
// passing on six words covers every call.
long syscall(long number, ...) {
    if (rtproof::CallbackCounts* counts = rtproof::countingThread())
        ++counts->syscalls;
    va_list list;
    va_start(list, number);
    long arguments[6];
    for (long& argument : arguments)
        argument = va_arg(list, long);
    va_end(list);
    return (*nextSyscall)(number, arguments[0], arguments[1], arguments[2], arguments[3], arguments[4], arguments[5]);
}

} // extern "C"

#pragma GCC visibility pop

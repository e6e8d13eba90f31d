/* A preloadable shim that moves the wall clock (CLOCK_REALTIME) of one process by an offset,
 * FAKE_CLOCK_OFFSET_NS nanoseconds at start, so that tests can put the process on any date
 * and hour. fake_clock_step(ns) moves it on by ns while the process runs (as an NTP step or an
 * operator would); a script reaches it through ctypes.CDLL(None). The steady clock is
 * untouched: sleeps and time-outs keep their length. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <stdlib.h>
#include <time.h>

typedef int (*clock_gettime_fn)(clockid_t, struct timespec*);

static clock_gettime_fn real;
static long long offset; /* any thread reads the clock while a step moves it: atomics */
static pthread_once_t once = PTHREAD_ONCE_INIT;

static void prepare(void) {
    real = (clock_gettime_fn)dlsym(RTLD_NEXT, "clock_gettime");
    const char* text = getenv("FAKE_CLOCK_OFFSET_NS");
    __atomic_store_n(&offset, text != NULL ? atoll(text) : 0, __ATOMIC_RELAXED);
}

void fake_clock_step(long long ns) {
    pthread_once(&once, prepare);
    __atomic_add_fetch(&offset, ns, __ATOMIC_RELAXED);
}

int clock_gettime(clockid_t id, struct timespec* ts) {
    pthread_once(&once, prepare);
    const int rc = real(id, ts);
    if (rc == 0 && (id == CLOCK_REALTIME || id == CLOCK_REALTIME_COARSE)) {
        const long long by = __atomic_load_n(&offset, __ATOMIC_RELAXED);
        long long ns = (long long)ts->tv_nsec + by % 1000000000LL;
        long long s = (long long)ts->tv_sec + by / 1000000000LL;
        if (ns < 0) {
            ns += 1000000000LL;
            s -= 1;
        } else if (ns >= 1000000000LL) {
            ns -= 1000000000LL;
            s += 1;
        }
        ts->tv_sec = (time_t)s;
        ts->tv_nsec = (long)ns;
    }
    return rc;
}

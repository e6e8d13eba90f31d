/* A preloadable shim that moves the wall clock (CLOCK_REALTIME) of one process by a fixed
 * offset, FAKE_CLOCK_OFFSET_NS nanoseconds, so that tests can put the process on any date
 * and hour. The steady clock is untouched: sleeps and time-outs keep their length. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <time.h>

typedef int (*clock_gettime_fn)(clockid_t, struct timespec*);

int clock_gettime(clockid_t id, struct timespec* ts) {
    static clock_gettime_fn real;
    static long long offset;
    static int ready;
    if (!ready) {
        real = (clock_gettime_fn)dlsym(RTLD_NEXT, "clock_gettime");
        const char* text = getenv("FAKE_CLOCK_OFFSET_NS");
        offset = text != NULL ? atoll(text) : 0;
        ready = 1;
    }
    const int rc = real(id, ts);
    if (rc == 0 && (id == CLOCK_REALTIME || id == CLOCK_REALTIME_COARSE)) {
        long long ns = (long long)ts->tv_nsec + offset % 1000000000LL;
        long long s = (long long)ts->tv_sec + offset / 1000000000LL;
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

/* The shipped binaries link against glibc 2.31 (see KestrovanPortable.cmake)
   while this system's static libstdc++ and the inline code of its headers
   were made for a newer glibc. The two symbols they use that glibc 2.31
   lacks are defined here, private to each binary. */
#include <stdint.h>
#include <sys/random.h>

#define KFUZZ_PRIVATE __attribute__ ((visibility ("hidden")))

/* glibc 2.32 tells libstdc++ whether the process has only one thread. Zero
   says "not known to be single-threaded": reference counts and the like
   always use atomic operations, as they did before glibc 2.32. */
KFUZZ_PRIVATE char __libc_single_threaded = 0;

/* glibc 2.36's arc4random, which std::random_device may use: the same
   kernel random bytes through getrandom (glibc 2.25), retried when a signal
   interrupts it. */
KFUZZ_PRIVATE uint32_t arc4random (void)
{
    uint32_t value = 0;

    while (getrandom (&value, sizeof value, 0) != (ssize_t) sizeof value)
    {
    }

    return value;
}

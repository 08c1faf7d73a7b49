// SPDX-License-Identifier: GPL-3.0-or-later
/* Runs a program RUNS times as a fresh process with its output sent to /dev/null and prints,
   one line per run, the wall time in nanoseconds and the peak resident memory in KiB. A small
   C parent keeps the measured child free of the memory of a large parent (a fork child starts
   with its parent's resident pages, and the peak survives exec). */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static long long NowNs(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s RUNS PROGRAM [ARGUMENTS...]\n", argv[0]);
        return 2;
    }
    const int runs = atoi(argv[1]);
    for (int i = 0; i < runs; ++i) {
        const long long start = NowNs();
        const pid_t child = fork();
        if (child < 0) {
            perror("fork");
            return 1;
        }
        if (child == 0) {
            const int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 1);
            dup2(devnull, 2);
            execv(argv[2], argv + 2);
            _exit(127);
        }
        int status = 0;
        struct rusage usage;
        if (wait4(child, &status, 0, &usage) != child) {
            perror("wait4");
            return 1;
        }
        const long long elapsed = NowNs() - start;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            fprintf(stderr, "%s ended with status %d\n", argv[2], status);
            return 1;
        }
        printf("%lld %ld\n", elapsed, usage.ru_maxrss);
    }
    return 0;
}

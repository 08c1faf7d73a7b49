// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A process that holds the flock of a file and is stopped, as a run that was stopped (Ctrl-Z,
// SIGSTOP) in the middle of a save leaves its lock. It is killed when the object goes, and with
// the test process if that dies first.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

namespace testing_support {

class CStoppedLockHolder {
public:
    explicit CStoppedLockHolder(const std::string& path) {
        int ready[2];
        if (::pipe(ready) != 0) {
            return;
        }
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            const char word = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'l' : 'x';
            if (::write(ready[1], &word, 1) != 1 || word != 'l') {
                ::_exit(3);
            }
            ::raise(SIGSTOP);
            for (;;) {
                ::pause();
            }
        }
        ::close(ready[1]);
        char word = 0;
        const bool locked = pid > 0 && ::read(ready[0], &word, 1) == 1 && word == 'l';
        ::close(ready[0]);
        int status = 0;
        if (locked && ::waitpid(pid, &status, WUNTRACED) == pid && WIFSTOPPED(status)) {
            m_pid = pid;
        } else if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    ~CStoppedLockHolder() { Kill(); }
    CStoppedLockHolder(const CStoppedLockHolder&) = delete;
    CStoppedLockHolder& operator=(const CStoppedLockHolder&) = delete;

    // The stopped holder; 0 when it could not be made.
    pid_t Pid() const { return m_pid; }
    // Ends the holder, which lets its lock go.
    void Kill() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = 0;
        }
    }

private:
    pid_t m_pid = 0;
};

}  // namespace testing_support

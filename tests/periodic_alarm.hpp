// Signals that interrupt a blocked system call, for the tests of the retry
// loops around read(), write() and poll().
#ifndef LEAD_ECHO_TESTS_PERIODIC_ALARM_HPP
#define LEAD_ECHO_TESTS_PERIODIC_ALARM_HPP

#include <signal.h>  // NOLINT(modernize-deprecated-headers): POSIX's sigaction()
#include <sys/time.h>

#include <thread>
#include <utility>

// While it lives, SIGALRM arrives every 50 ms and is counted by a handler
// installed without SA_RESTART, so that a system call blocked when it comes
// fails with EINTR instead of being restarted by the kernel.
class PeriodicAlarm {
 public:
  PeriodicAlarm() {
    struct sigaction action = {};
    action.sa_handler = on_alarm;
    sigaction(SIGALRM, &action, &previous_);
    alarms_ = 0;
    const itimerval every_50ms = {{0, 50'000}, {0, 50'000}};
    setitimer(ITIMER_REAL, &every_50ms, nullptr);
  }
  ~PeriodicAlarm() {
    const itimerval stopped = {};
    setitimer(ITIMER_REAL, &stopped, nullptr);
    sigaction(SIGALRM, &previous_, nullptr);
  }
  PeriodicAlarm(const PeriodicAlarm&) = delete;
  PeriodicAlarm& operator=(const PeriodicAlarm&) = delete;

  // The alarms since this one started.
  [[nodiscard]] static int alarms() { return alarms_; }

 private:
  static void on_alarm(int /*signal*/) { alarms_ = alarms_ + 1; }

  static inline volatile sig_atomic_t alarms_ = 0;
  struct sigaction previous_ = {};
};

// Starts a thread with SIGALRM blocked, so that every alarm interrupts the
// thread under test and never the helper.
template <typename Function>
std::thread start_thread_without_alarms(Function&& function) {
  sigset_t alarm_only;
  sigemptyset(&alarm_only);
  sigaddset(&alarm_only, SIGALRM);
  pthread_sigmask(SIG_BLOCK, &alarm_only, nullptr);  // a new thread inherits the mask
  std::thread helper(std::forward<Function>(function));
  pthread_sigmask(SIG_UNBLOCK, &alarm_only, nullptr);
  return helper;
}

#endif  // LEAD_ECHO_TESTS_PERIODIC_ALARM_HPP

// The exec floor: a static program with no C library whose start only
// exits. Its run is what starting any program costs here, the fork, the
// exec and the exit, with no work of its own.
#if !defined(__x86_64__)
#error "the exec floor is written for x86-64"
#endif

extern "C" [[noreturn]] void _start() {
  asm volatile("syscall" : : "a"(60), "D"(0));  // exit(0)
  __builtin_unreachable();
}

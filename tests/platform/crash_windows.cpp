// A program that crashes: a thread it starts writes to a page that allows
// no access. Run by tests/cmake/crash_ends_at_once_test.cmake, which wants
// the crash to end it at once with a failure.
#include <windows.h>

#include <cstdio>
#include <thread>

int main() {
  std::thread([] {
    // Under Wine the page at address 0 may be mapped: a null pointer
    // would not do.
    auto* const forbidden =
        static_cast<volatile int*>(VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_NOACCESS));
    if (forbidden == nullptr) return;
    std::puts("writing to a page that allows no access");
    std::fflush(stdout);
    *forbidden = 1;
  }).join();
  std::puts("the write went through");
  return 0;
}

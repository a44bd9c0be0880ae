// A preloaded library that counts the heap allocations of a process (malloc, calloc, realloc, the
// aligned forms and, through them, operator new and Asio's coroutine frames). On SIGUSR2 it writes
// the count so far, as a decimal line, to the file named by ALLOCATION_COUNT_FILE.
// bench/proxy_costs.sh divides the growth of the count over a load by the requests served.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

std::atomic<std::uint64_t> allocations{0};
int output = -1;

void report(int /*signal*/) {
  char text[32];
  std::size_t at = sizeof text;
  text[--at] = '\n';
  std::uint64_t value = allocations.load(std::memory_order_relaxed);
  do {
    text[--at] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  if (output >= 0) {
    (void)pwrite(output, text + at, sizeof text - at, 0);
    (void)ftruncate(output, static_cast<off_t>(sizeof text - at));
  }
}

__attribute__((constructor)) void start() {
  if (const char* path = std::getenv("ALLOCATION_COUNT_FILE")) {
    output = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  }
  struct sigaction action {};
  action.sa_handler = report;
  sigaction(SIGUSR2, &action, nullptr);
}

}  // namespace

extern "C" void* malloc(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}

extern "C" void* calloc(std::size_t count, std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(count, size);
}

extern "C" void* realloc(void* pointer, std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(pointer, size);
}

extern "C" void* memalign(std::size_t alignment, std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_memalign(alignment, size);
}

extern "C" void* aligned_alloc(std::size_t alignment, std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_memalign(alignment, size);
}

extern "C" int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) {
    return EINVAL;
  }
  allocations.fetch_add(1, std::memory_order_relaxed);
  void* pointer = __libc_memalign(alignment, size);
  if (pointer == nullptr) {
    return ENOMEM;
  }
  *out = pointer;
  return 0;
}

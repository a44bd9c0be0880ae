/*
 * Formats a message into one line and hands it to the installed sink, or to standard error when
 * there is none. One mutex covers both the writing and the change of sink, so lines from several
 * threads do not mix.
 */
#include "base/logger.hpp"

#include <unistd.h>

#include <mutex>

#include "base/output.hpp"
#include "base/time_format.hpp"

namespace waygate {
namespace {

// Built on first use, so logging works even during static initialization.
std::mutex& logMutex() {
  static std::mutex mutex;
  return mutex;
}

std::function<void(std::string_view)>& logSink() {
  static std::function<void(std::string_view)> sink;
  return sink;
}

std::string_view baseName(std::string_view path) {
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string formatLogLine(const std::tm& t, std::string_view file, unsigned line,
                          std::string_view message) {
  std::string out = fmt::format("{} {}:{}: {}", logTimestamp(t), baseName(file), line, message);
  // The format always yields some text, so back() has a character to read.
  if (out.back() != '\n') {
    out.push_back('\n');
  }
  return out;
}

void writeLogLine(std::string_view line) {
  std::lock_guard lock(logMutex());
  if (auto& sink = logSink()) {
    // Runs with the mutex held: a sink that logs or calls setLogSink() would deadlock.
    sink(line);
    return;
  }
  writeWhole(STDERR_FILENO, line);
}

void setLogSink(std::function<void(std::string_view)> sink) {
  std::lock_guard lock(logMutex());
  logSink() = std::move(sink);
}

void logMessage(const SourceLocation& where, std::string_view message) {
  writeLogLine(formatLogLine(localNow(), where.file_name(), where.line(), message));
}

}  // namespace waygate

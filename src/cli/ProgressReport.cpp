/*
 * Turns progress calls into throttled status lines. A call with no rows opens a sheet and sets the
 * starting time and byte count; later calls measure against these.
 */
#include "cli/ProgressReport.h"

#include <cstdio>
#include <string>

namespace gridwain {

namespace {

constexpr auto kInterval = std::chrono::milliseconds(500);

std::string describe(const ConversionProgress& progress, std::uint64_t bytes, double seconds) {
  double megabytes = static_cast<double>(bytes) / 1e6;
  char line[160];
  // A sheet that took no measurable time shows a rate of 0.0 instead of dividing by zero.
  std::snprintf(line, sizeof line, "gridwain: sheet %d: %llu rows, %.1f MB, %.1f MB/s",
                progress.sheet, static_cast<unsigned long long>(progress.rows), megabytes,
                seconds > 0 ? megabytes / seconds : 0.0);
  return line;
}

}  // namespace

void ProgressReport::operator()(const ConversionProgress& progress) {
  Clock::time_point now = Clock::now();
  if (progress.rows == 0 && !progress.finished) {  // a sheet starts
    sheetStart_ = lastLine_ = now;
    startBytes_ = progress.bytes;
    return;
  }
  // The last line of a sheet is written however recent the previous one.
  if (!progress.finished && now - lastLine_ < kInterval) return;
  lastLine_ = now;
  double seconds = std::chrono::duration<double>(now - sheetStart_).count();
  std::string line = describe(progress, progress.bytes - startBytes_, seconds);
  // The escape sequence clears what a longer earlier line left behind; the line feed comes only at
  // the end, so the next sheet starts a fresh line.
  if (terminal_)
    out_ << '\r' << line << "\x1b[K" << (progress.finished ? "\n" : "") << std::flush;
  else
    out_ << line << '\n' << std::flush;
}

}  // namespace gridwain

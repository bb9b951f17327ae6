#include "platform/clock.h"

#include <ctime>
#include <mutex>

#include "platform/ole_date.h"

namespace velmora {

double Clock::Now() const {
  if (fixed_) return *fixed_;
  static std::mutex mutex;  // std::localtime shares one buffer
  const std::time_t now = std::time(nullptr);
  std::lock_guard<std::mutex> lock(mutex);
  const std::tm* local = std::localtime(&now);
  double date = 0.0;
  if (local == nullptr ||
      !MakeOleDate(local->tm_year + 1900, local->tm_mon + 1, local->tm_mday, local->tm_hour,
                   local->tm_min, local->tm_sec > 59 ? 59 : local->tm_sec, date)) {
    return 0.0;
  }
  return date;
}

double Clock::Today() const {
  return OleDateDay(Now());
}

Clock& Clock::Process() {
  static Clock clock;
  return clock;
}

ScopedClock::ScopedClock(double ole_date) {
  Clock& clock = Clock::Process();
  if (clock.IsSet()) previous_ = clock.Now();
  clock.Set(ole_date);
}

ScopedClock::~ScopedClock() {
  Clock& clock = Clock::Process();
  if (previous_) {
    clock.Set(*previous_);
  } else {
    clock.Reset();
  }
}

bool ParseIsoDateTime(const char* text, double& out) {
  // Exactly "YYYY-MM-DDTHH:MM:SS": digits where digits belong, nothing else.
  static constexpr char kPattern[] = "dddd-dd-ddTdd:dd:dd";
  int fields[6] = {};
  int field = 0;
  for (int i = 0; kPattern[i] != '\0'; ++i) {
    const char c = text[i];
    if (kPattern[i] == 'd') {
      if (c < '0' || c > '9') return false;
      fields[field] = fields[field] * 10 + (c - '0');
    } else {
      if (c != kPattern[i]) return false;
      ++field;
    }
  }
  if (text[sizeof(kPattern) - 1] != '\0') return false;
  return MakeOleDate(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], out);
}

}  // namespace velmora

/*
 * Gives the present as an OLE date, the set value if there is one, otherwise the system's local
 * time; Today reduces Now to its day.
 */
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
  // tm counts years from 1900 and months from 0; a leap second, 60, becomes 59.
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

const Clock& Clock::Process() {
  static const Clock clock;
  return clock;
}

}  // namespace velmora

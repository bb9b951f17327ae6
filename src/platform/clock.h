// "The current local date and time" of the system. A caller can set it, so
// that every date the model derives from the present is reproducible.
#pragma once

#include <optional>

namespace velmora {

class Clock {
 public:
  // The set time, or the machine's local time to the second.
  double Now() const;
  // Now() at 00:00:00.
  double Today() const;

  void Set(double ole_date) { fixed_ = ole_date; }
  void Reset() { fixed_.reset(); }
  bool IsSet() const { return fixed_.has_value(); }

  // The clock that the engine consults.
  static Clock& Process();

 private:
  std::optional<double> fixed_;
};

// Sets the process clock for a scope and restores it afterwards.
class ScopedClock {
 public:
  explicit ScopedClock(double ole_date);
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  std::optional<double> previous_;
};

// Parses "YYYY-MM-DDTHH:MM:SS" into a date; false when malformed or invalid.
bool ParseIsoDateTime(const char* text, double& out);

}  // namespace velmora

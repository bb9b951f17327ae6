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

  // The machine's local time, which nobody can set: the clock of a run that
  // was given no time of its own.
  static const Clock& Process();

 private:
  std::optional<double> fixed_;
};

}  // namespace velmora

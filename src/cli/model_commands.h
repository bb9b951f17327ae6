// velmora-cli info and plan: the deployment model of a recording, or of a
// family's defaults.
#pragma once

#include <optional>
#include <ostream>
#include <string>

namespace velmora::cli {

struct InfoOptions {
  std::string file;
  bool json = false;
  std::optional<double> at;  // the current local date and time the model sees
};

struct PlanOptions {
  bool json = false;
  std::optional<double> at;
  std::optional<int> family;
  int beams = 3;
  double frequency = 2000000.0;
};

// 0, or 1 when the file cannot be opened.
int RunInfo(const InfoOptions& options, std::ostream& out, std::ostream& err);
int RunPlan(const PlanOptions& options, std::ostream& out);

}  // namespace velmora::cli

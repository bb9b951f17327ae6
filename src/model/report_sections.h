// The readable report in parts, for a window that shows each part in a
// place of its own: WriteModelText's lines, cut where a line starts at the
// margin. The report stays the one source of every text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

struct ReportSection {
  // The line at the margin ("Profile: 20 cells of ...", "Check: warning").
  std::string heading;
  // The indented lines under it, as printed (indentation included).
  std::vector<std::string> lines;
};

// The text WriteModelText writes as its sections, in order; every line once.
std::vector<ReportSection> ReportSections(std::string_view report);

// The section whose heading starts with `prefix` ("Check:", "Corrected",
// "Estimates"); nullptr when there is none.
const ReportSection* FindSection(const std::vector<ReportSection>& sections,
                                 const std::string& prefix);

}  // namespace velmora

/*
 * Cuts a printed report at its margin: a line that starts with a space joins the section above it,
 * and any other line, an empty one included, opens a section as its heading.
 */
#include "model/report_sections.h"

#include <sstream>

namespace velmora {

std::vector<ReportSection> ReportSections(std::string_view report) {
  std::vector<ReportSection> sections;
  std::istringstream lines{std::string(report)};
  std::string line;
  while (std::getline(lines, line)) {
    const bool indented = !line.empty() && line.front() == ' ';
    if (indented && !sections.empty()) {
      sections.back().lines.push_back(line);
    } else {
      sections.push_back({line, {}});
    }
  }
  return sections;
}

// The first match wins, and the pointer holds only while `sections` stays unchanged.
const ReportSection* FindSection(const std::vector<ReportSection>& sections,
                                 const std::string& prefix) {
  for (const ReportSection& section : sections) {
    if (section.heading.compare(0, prefix.size(), prefix) == 0) return &section;
  }
  return nullptr;
}

}  // namespace velmora

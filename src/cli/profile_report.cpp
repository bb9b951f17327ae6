/*
 * Prints the header summary of a converted file, as JSON through a JsonWriter or as text lines,
 * and the problem lines of the text report. The functions keep no state and only read the headers
 * they are given. A null pointer stands for a file without headers and becomes a JSON null or a
 * "none" line.
 */
#include "cli/profile_report.h"

#include <charconv>

namespace velmora::cli {
namespace {

// Centimetres as metres: shortest text that reads back to the same double
// (never an exponent for these magnitudes).
std::string Metres(double value) {
  char text[64];
  // to_chars writes no terminating zero, so the string has to end at result.ptr. The shortest form
  // of a double takes at most 24 characters, well within the buffer.
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

}  // namespace

void WriteHeadersJson(JsonWriter& json, const ProfileHeaders* h) {
  if (h == nullptr) {
    json.Null();
    return;
  }
  json.BeginObject().Key("setup_time").String(CalendarText(h->setup_time));
  json.Key("serial").String(h->SerialText());
  json.Key("beams").UInt(h->beams).Key("cells").UInt(h->cells);
  json.Key("vertical_cell_size_m").Double(h->VerticalCellSizeMetres());
  json.Key("vertical_blanking_m").Double(h->VerticalBlankingMetres());
  json.Key("averaging_interval_s").UInt(h->averaging_interval_s);
  json.Key("measurement_interval_s").UInt(h->measurement_interval_s);
  json.Key("ping_count").Int(h->ping_count);
  json.Key("orientation");
  // An empty text marks a byte that is neither up nor down. The raw byte is written below in both
  // cases, so a null here still leaves the stored value readable.
  if (*h->OrientationText() != '\0') {
    json.String(h->OrientationText());
  } else {
    json.Null();
  }
  json.Key("orientation_byte").UInt(h->orientation);
  json.Key("head_matrix").BeginArray();
  for (std::size_t row = 0; row < 3; ++row) {
    json.BeginArray();
    // The matrix is stored row by row: row 1, column 2 is element 5.
    for (std::size_t column = 0; column < 3; ++column) json.Int(h->head_matrix[row * 3 + column]);
    json.EndArray();
  }
  json.EndArray().EndObject();
}

void WriteHeadersText(std::ostream& out, const ProfileHeaders* h) {
  if (h == nullptr) {
    out << "Headers: none\n";
    return;
  }
  out << "Setup time: " << CalendarText(h->setup_time) << "\n";
  out << "Serial: " << h->SerialText() << "\n";
  out << "Beams (B): " << unsigned{h->beams} << ", cells (C): " << h->cells << "\n";
  out << "Vertical cell size: " << Metres(h->VerticalCellSizeMetres()) << " m\n";
  out << "Vertical blanking: " << Metres(h->VerticalBlankingMetres()) << " m\n";
  out << "Averaging interval: " << h->averaging_interval_s << " s\n";
  out << "Measurement interval: " << h->measurement_interval_s << " s\n";
  out << "Ping count: " << h->ping_count << "\n";
  out << "Orientation: ";
  if (*h->OrientationText() != '\0') {
    out << h->OrientationText() << "\n";
  } else {
    out << "byte " << unsigned{h->orientation} << " (neither up nor down)\n";
  }
  out << "Head matrix:";
  for (std::size_t i = 0; i < h->head_matrix.size(); ++i) {
    // Elements 3 and 6 open a new row and get the semicolon, as in " a b c; d e f; g h i".
    out << (i % 3 == 0 && i > 0 ? "; " : " ") << h->head_matrix[i];
  }
  out << "\n";
}

void WriteProblemText(std::ostream& out, const ProfileProblem& problem) {
  out << "Problem at offset " << problem.offset << ": " << problem.text << "\n";
}

}  // namespace velmora::cli

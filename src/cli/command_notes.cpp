/*
 * Holds the help notes as a constant table built into the program, one entry per command, and
 * finds an entry by comparing names in table order.
 */
#include "cli/command_notes.h"

namespace velmora::cli {
namespace {

// Both views refer to string literals, which last as long as the program, so entries own no memory
// and the table can be constexpr. An entry pointing at a temporary string would dangle.
struct Note {
  std::string_view command;
  std::string_view text;
};

// Paragraphs separated by an empty line.
constexpr Note kNotes[] = {
    {"convert",
     "Writes NAME.adp beside each recording NAME.hbx, .hby or .hbz (with --append, every "
     "recording into the first one's), through a hidden temporary file that takes the name "
     "only when the output is complete. Standard output: the last output's name, the "
     "measurement count and the checksum error count (with --json, one JSON object). The "
     "messages, and the question before an existing file is replaced, go to standard error."},
    {"scan",
     "Writes no file. Standard output: where each configuration block was read and whether it "
     "was accepted, the family found, and every record and checksum failure of the data part "
     "in file order (with --json, one JSON object)."},
    {"verify",
     "Writes no file. Standard output, for each FILE: its headers, every problem and gap in the "
     "measurement numbers, the first and last profile, and \"Result: intact\" or the number of "
     "problems (with --json, one JSON object)."},
    {"dump",
     "Writes no file: a recording is converted in memory, exactly as convert would convert it. "
     "Standard output: the profiles as text, JSON or CSV."},
    {"export",
     "Writes OUT.nc, one NetCDF-4 file of the profiles of every FILE (the recordings converted "
     "as one appended batch, as convert --append would convert them), through a hidden "
     "temporary file that takes the name only when it is complete. Standard output: OUT.nc and "
     "the profile count."},
    {"archive",
     "Writes NAME.adp (with --netcdf, NAME.nc) for every recording found, beside it or below "
     "--to DIR, each byte for byte what convert NAME.hbx writes; an output that exists is "
     "skipped. Standard output: the summary (with --json, JSON Lines: one object per "
     "recording, then the summary)."},
    {"info",
     "Writes no file. Standard output: the instrument, the deployment settings after the "
     "corrections, the planning estimates and the messages of the import (with --json, one "
     "JSON object)."},
    {"plan",
     "Writes no file. Standard output: the deployment settings, the verdict of the check and "
     "its message, and the planning estimates (with --json, one JSON object)."},
};

}  // namespace

// The returned view points into the table's literals, so a caller may keep it without copying the
// text. The name must match exactly, case included: "Scan" finds nothing.
std::string_view CommandNotes(std::string_view command) {
  for (const Note& note : kNotes) {
    // The first match wins, so a second entry for the same command would not be reached.
    if (note.command == command) return note.text;
  }
  // A default view has size 0 and a null data pointer: test it with empty(), and do not pass its
  // data() on as a C string.
  return {};
}

}  // namespace velmora::cli

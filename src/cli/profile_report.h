// What verify and dump print of a converted file's headers, shared so
// that both say the same in the same words.
#pragma once

#include <ostream>
#include <string>

#include "cli/json_writer.h"
#include "format/profile_file_reader.h"
#include "format/recording_format.h"

namespace velmora::cli {

// The header summary as an object, or null when the file has no headers.
void WriteHeadersJson(JsonWriter& json, const ProfileHeaders* headers);
// The header summary, one line a field.
void WriteHeadersText(std::ostream& out, const ProfileHeaders* headers);

// "Problem at offset N: text".
void WriteProblemText(std::ostream& out, const ProfileProblem& problem);

}  // namespace velmora::cli

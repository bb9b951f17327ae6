// The conversion's own message texts. A message about a file is the fixed
// text, ending in a carriage return, followed by the path. The block
// messages belong to the recording format (ConfigBlockMessage).
#pragma once

namespace velmora::messages {

inline constexpr char kUnableToOpen[] = "Unable to open:\r";
inline constexpr char kUnableToWrite[] = "Unable to write:\r";
inline constexpr char kUnableToRead[] = "Unable to read:\r";
inline constexpr char kAlreadyWritten[] = "Output already written by this batch:\r";
inline constexpr char kInvalidFileType[] = "Invalid file type:\r";
inline constexpr char kSameFile[] = "Input and output are the same file:\r";
inline constexpr char kDataMissing[] = "Data missing in:\r";
inline constexpr char kAppendMismatch[] =
    "Unable to append file.\rNumber of cells or beams differ.";
// Follows the output path.
inline constexpr char kReplaceQuestion[] = " already exists.\rDo you want to replace it?";
inline constexpr char kMeasurementsFormat[] = "Measurements:  %d";
inline constexpr char kChecksumErrorsFormat[] = "Checksum errors:  %d";

}  // namespace velmora::messages

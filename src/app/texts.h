// The dialog application's fixed texts.
#pragma once

namespace velmora::app::texts {

inline constexpr char kAppName[] = "Velmora";
inline constexpr char kCaption[] = "Velmora v1.15";
inline constexpr char kAboutCaption[] = "About Velmora";
inline constexpr char kAboutVersion[] = "Velmora Version 1.15";
inline constexpr char kAboutEntry[] = "&About Velmora...";

inline constexpr char kFilesToConvert[] = "Files to convert:";
inline constexpr char kAddFiles[] = "&Add files...";
inline constexpr char kRemove[] = "&Remove";
inline constexpr char kChecksumControl[] = "C&hecksum control";
inline constexpr char kDownOrientation[] = "&Down orientation";
inline constexpr char kConvert[] = "&Convert";
inline constexpr char kConvertedFile[] = "Converted file:";
inline constexpr char kClose[] = "Cl&ose";
inline constexpr char kAppendFiles[] = "A&ppend files";

inline constexpr char kPickerTitle[] = "Select files to convert";
inline constexpr char kRecordingFilter[] = "Data Files (*.hbx *.hby *.hbz)";
inline constexpr char kAllFilesFilter[] = "All Files (*)";

inline constexpr char kInvalidFilename[] = "Invalid filename.";
inline constexpr char kTooManyFiles[] = "Too many files selected.";
inline constexpr char kFileOpenFailed[] = "File open failed";

}  // namespace velmora::app::texts

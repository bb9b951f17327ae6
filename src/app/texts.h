// The dialog application's fixed texts.
#pragma once

#ifndef VELMORA_SHORT_VERSION
#error "VELMORA_SHORT_VERSION (the version's first two numbers) comes from src/app/CMakeLists.txt"
#endif

namespace velmora::app::texts {

// Plain character arrays need no construction at start-up, and inline gives the program one copy
// however many sources include the header.
inline constexpr char kAppName[] = "Velmora";
// The compiler joins neighbouring literals, so the macro has to expand to a quoted string: "1.4"
// would give "Velmora v1.4".
inline constexpr char kCaption[] = "Velmora v" VELMORA_SHORT_VERSION;
inline constexpr char kAboutCaption[] = "About Velmora";
inline constexpr char kAboutVersion[] = "Velmora Version " VELMORA_SHORT_VERSION;
// In labels and menu entries Qt underlines the letter after & and makes it the Alt key shortcut.
inline constexpr char kAboutEntry[] = "&About Velmora...";

// The shortcut letters from here to kAppendFiles are A, R, H, D, C, O and P, each used once. A new
// control needs a free letter, since Qt does not activate a button directly when two share one.
inline constexpr char kFilesToConvert[] = "Files to convert:";
inline constexpr char kAddFiles[] = "&Add files...";
inline constexpr char kRemove[] = "&Remove";
inline constexpr char kChecksumControl[] = "C&hecksum control";
inline constexpr char kDownOrientation[] = "&Down orientation";
inline constexpr char kConvert[] = "&Convert";
inline constexpr char kConvertedFile[] = "Converted file:";
inline constexpr char kClose[] = "Cl&ose";
inline constexpr char kAppendFiles[] = "A&ppend files";

// The deployment planner.
inline constexpr char kPlanEntry[] = "P&lan deployment...";
inline constexpr char kPlannerCaption[] = "Plan deployment";
// The planner's letters are S, H, R, F, B, Q, D, O, V, C and P, again without a repeat; Close goes
// without one.
inline constexpr char kPlannerSettingsTab[] = "&Settings";
inline constexpr char kPlannerCheckTab[] = "C&heck";
inline constexpr char kPlannerReportTab[] = "&Report";
inline constexpr char kPlannerFamily[] = "&Family:";
inline constexpr char kPlannerBeams[] = "&Beams:";
inline constexpr char kPlannerFrequency[] = "Fre&quency (Hz):";
inline constexpr char kPlannerDefaults[] = "&Defaults";
inline constexpr char kPlannerDefaultsTip[] =
    "Start again from the defaults of this family, beams and frequency, without the changes";
inline constexpr char kPlannerOpen[] = "&Open...";
inline constexpr char kPlannerSave[] = "Sa&ve...";
inline constexpr char kPlannerCopy[] = "&Copy report";
inline constexpr char kPlannerPrint[] = "&Print / PDF...";
inline constexpr char kPlannerClose[] = "Close";
// %1 is a place for QString::arg. This text and the next three name where a plan started, and the
// one without a place has nothing to fill in.
inline constexpr char kPlannerFromDefaults[] = "From the defaults of family %1";
inline constexpr char kPlannerFromConstruction[] = "From the model as constructed";
inline constexpr char kPlannerFromRecording[] = "From the recording %1";
inline constexpr char kPlannerFromPlan[] = "From the plan %1";
// %1 is the value before the correction and %2 the one after it; swapping them would turn the
// arrow's meaning round.
inline constexpr char kPlannerCorrectedTip[] = "Corrected by the checks: %1 -> %2";
inline constexpr char kPlannerUnused[] = "Not used by this family";
inline constexpr char kPlannerOpenTitle[] = "Open a plan or a recording";
// Qt separates filters by ;; and the patterns within one by spaces. The first filter is the one a
// dialog starts with, here plans and recordings together.
inline constexpr char kPlannerOpenFilter[] =
    "Plans and recordings (*.json *.hbx *.hby *.hbz);;Plans (*.json);;All Files (*)";
inline constexpr char kPlannerSaveTitle[] = "Save the plan";
inline constexpr char kPlannerSaveFilter[] = "Plans (*.json)";
// Ends in a carriage return, the line break of these messages, so that what is appended starts on
// a line of its own.
inline constexpr char kPlannerBadPlan[] = "The plan could not be opened:\r";
inline constexpr char kPlannerSaveFailed[] = "The plan could not be saved:\r";
inline constexpr char kPlannerFrequencyExpected[] =
    "Frequency: expected a finite number greater than 0";

inline constexpr char kPickerTitle[] = "Select files to convert";
// The same three extensions stand in kPlannerOpenFilter, so a new one has to be added in both
// places.
inline constexpr char kRecordingFilter[] = "Data Files (*.hbx *.hby *.hbz)";
inline constexpr char kAllFilesFilter[] = "All Files (*)";

inline constexpr char kInvalidFilename[] = "Invalid filename.";
inline constexpr char kTooManyFiles[] = "Too many files selected.";
inline constexpr char kFileOpenFailed[] = "File open failed";
// Convert with an empty list.
inline constexpr char kNothingToConvert[] = "Nothing to convert: add recordings to the list first.";
// Files the list had no room for; their paths follow in the details.
inline constexpr char kNotAddedFormat[] = "%1 recordings at most: %2 were not added";
// The singular of the text above. Only the verb differs, so both take the same two places.
inline constexpr char kOneNotAddedFormat[] = "%1 recordings at most: %2 was not added";

// The file list's columns, and the time of an entry whose first profile
// cannot be read.
inline constexpr char kFileColumn[] = "File";
inline constexpr char kFirstProfileColumn[] = "First profile";
inline constexpr char kNoProfileTime[] = "unknown";
// An entry: the file's name, then its folder.
inline constexpr char kEntryFormat[] = "%1 \u2014 %2";

// The progress window: "Converting 2 of 5: name", then the two bars.
inline constexpr char kConvertingFormat[] = "Converting %1 of %2: %3";
// %p is QProgressBar's own place for the percentage and the % after it is printed: a bar at 50 of
// 200 reads "This file: 25%". It is not one for QString::arg.
inline constexpr char kFileBarFormat[] = "This file: %p%";
inline constexpr char kBatchBarFormat[] = "All files: %p%";
inline constexpr char kCancel[] = "Cancel";

// Asked when Escape or a close box interrupts a batch.
inline constexpr char kCancelQuestion[] = "Cancel the conversion?";
// Names both consequences, because a yes here ends the application as well as the batch.
inline constexpr char kCancelAndCloseQuestion[] = "Cancel the conversion and close Velmora?";
// After a cancelled batch: "Conversion cancelled: 2 of 5 recordings
// converted." and, when an output was being written, the file left as it was.
inline constexpr char kCancelledFormat[] = "Conversion cancelled: %1 of %2 recordings converted.";
// Begins with a line break as well, because it is joined to the sentence above, and the file's
// path follows it.
inline constexpr char kLeftUnchanged[] = "\rNot written, left as it was:\r";
// Its details: the outputs kept, and the recordings not converted.
inline constexpr char kKeptHeading[] = "Kept:";
inline constexpr char kNotConvertedHeading[] = "Not converted:";

// The quick look.
inline constexpr char kQuickLookEntry[] = "&Quick look...";
inline constexpr char kQuickLookCaption[] = "Quick look";
inline constexpr char kQuickLookReading[] = "Reading...";
inline constexpr char kQuickLookCancelled[] = "Cancelled.";
inline constexpr char kQuickLookNoProfiles[] = "No profiles.";
inline constexpr char kVelocity[] = "Velocity";
inline constexpr char kByteArrayA[] = "ByteArrayA";
inline constexpr char kBeam[] = "beam";
inline constexpr char kCell[] = "cell";
// Words for use after a number come in pairs, one and many: "1 profile", "2 profiles". They stay
// in lower case because they stand inside a line.
inline constexpr char kProfile[] = "profile";
inline constexpr char kProfiles[] = "profiles";
inline constexpr char kChecksumStrip[] = "Checksum";
inline constexpr char kGapStrip[] = "Gaps";
inline constexpr char kChecksumFailure[] = "checksum failure";
inline constexpr char kChecksumFailures[] = "checksum failures";
inline constexpr char kReaderProblem[] = "damaged record";
inline constexpr char kReaderProblems[] = "damaged records";
// This text and the next describe a single place in the recording, so they have no plural.
inline constexpr char kDamageHere[] = "damaged record before a profile";
inline constexpr char kGapHere[] = "gap in time or measurement numbers";

}  // namespace velmora::app::texts

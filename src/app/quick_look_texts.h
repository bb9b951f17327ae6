// The quick look's texts.
#pragma once

namespace velmora::app::texts {

// The ampersand makes Q the mnemonic in Qt menus and buttons and is not shown itself.
inline constexpr char kQuickLookEntry[] = "&Quick look...";
inline constexpr char kQuickLookCaption[] = "Quick look";
inline constexpr char kQuickLookCancel[] = "Cancel";
inline constexpr char kQuickLookReading[] = "Reading...";
inline constexpr char kQuickLookCancelled[] = "Cancelled.";
// Stands both for a file that gave no data and for one without profiles.
inline constexpr char kQuickLookNoProfiles[] = "No profiles.";
inline constexpr char kVelocity[] = "Velocity";
inline constexpr char kByteArrayA[] = "ByteArrayA";
inline constexpr char kBeam[] = "beam";
inline constexpr char kCell[] = "cell";
inline constexpr char kProfiles[] = "profiles";
inline constexpr char kChecksumStrip[] = "Checksum";
inline constexpr char kGapStrip[] = "Gaps";
inline constexpr char kChecksumFailures[] = "checksum failures";
inline constexpr char kReaderProblems[] = "damaged records";
inline constexpr char kDamageHere[] = "damaged record before a profile";
// One text for two causes: an unusually long time step or a measurement number out of sequence.
inline constexpr char kGapHere[] = "gap in time or measurement numbers";

}  // namespace velmora::app::texts

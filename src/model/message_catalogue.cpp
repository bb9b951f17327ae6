/*
 * Builds the texts of findings by looking up message ids in one constant table. MessageText is the
 * single lookup, and the three builders go through it, so an unknown id contributes empty text and
 * raises no error. ComposeMessage joins up to four id and text pairs as they stand. FormatMessage
 * fills one pattern, and ComposePieces joins pieces, formatting those that carry arguments.
 * Nothing inserts a separator between parts, so a line break in the result comes from a carriage
 * return in the texts themselves.
 */
#include "model/message_catalogue.h"

#include <array>

namespace velmora {
namespace {

// One row of the table. The text views a string literal, so it stays valid for the life of the
// program and nothing has to free it.
struct CatalogueEntry {
  std::int32_t id;
  // Where a text holds conversions such as %g or %d, their number, order and type form a contract
  // with the callers that supply the arguments. Rewording is free, but changing a conversion means
  // changing those callers too.
  std::string_view text;
};

// Doubles are printed with %g so that bounds such as 0.05 or 70 show as
// written; the integer arguments are 32-bit and take %d. Ids the checks
// never raise still carry a text that names them, so that every id of the
// two ranges maps to something readable.
constexpr std::array<CatalogueEntry, 56> kCatalogue = {{
    {2104, "The settings cannot be carried out:\r"},
    {2105, "The ping settings need a higher duty cycle than the duty percentage allows."},
    {2106, "The duty percentage was raised to the duty cycle that the ping settings need."},
    {2107,
     "The burst does not fit into the measurement interval: the burst samples at the sample "
     "rate plus 5 seconds take longer than the measurement interval."},
    {2108, "The two mode settings cannot both be 1."},
    {2109, "The vertical blanking is below the recommended minimum of %g m.\r"},
    {2110, "The settings can be used, but the data quality may suffer."},
    {2111, "The vertical profile range is above the recommended maximum of %g m.\r"},
    {2112, "The blanking distance is outside its allowed range of %g m to %g m."},
    {2113, "The vertical cell size is outside its allowed range of %g m to %g m."},
    {2114, "The vertical profile range is above the allowed maximum of %g m.\r"},
    {2115, "Reduce the number of cells or the cell size."},
    {2116, "The series cell size is outside its allowed range of %g m to %g m."},
    {2117, "The series blanking is outside its allowed range of %g to %g."},
    {2118, "The settings need attention (finding 2118)."},
    {2119, "The settings need attention (finding 2119)."},
    {2120, "Set at least one of them to 0 or 1."},
    {2121,
     "The averaging interval must be at least 2 seconds shorter than the measurement "
     "interval."},
    {2122, "The two mode settings cannot both be 2 or higher.\r"},
    {2123,
     "The averaging interval, the series burst and the secondary burst together take longer "
     "than the measurement interval."},
    {2124, "The settings need attention (finding 2124)."},
    {2125, "The settings need attention (finding 2125)."},
    {2126,
     "Too many pings for the distance and the beams: pings x distance E x beams must not "
     "exceed 69000."},
    {2127,
     "Distance A is too long for distance E: distance A / (beams x 0.066) must not exceed "
     "distance E."},
    {2128,
     "The secondary burst is longer than the idle time of the measurement interval: %d s "
     "measurement interval minus %d s averaging interval minus 5 s leaves %d s."},
    {2129, "The settings need attention (finding 2129)."},
    {2130, "The vertical cell size is below the recommended minimum of %g m.\r"},
    {2131, "The settings need attention (finding 2131)."},
    {2308, "The series cell may lie beyond the reach of the instrument."},
    {2309, "The series blanking is above the recommended maximum of %g m.\r"},
    {2310, "The settings need attention (finding 2310)."},
    {2311, "The series option value is outside the recommended range of %d to %d."},
    {2312, "The settings need attention (finding 2312)."},
    {2313, "The settings need attention (finding 2313)."},
    {2314,
     "The averaging interval was raised to the minimum of 15 seconds, and the measurement "
     "interval to at least 15 seconds."},
    {2315, "The series depth is outside its allowed range of %g m to %g m."},
    {2316, "The series cell span is outside its allowed range of %g m to %g m."},
    {2317, "The series cell position is outside its allowed range of %g m to %g m."},
    {2318, "The series option value is below the minimum of %d."},
    {2319, "The averaging interval is shorter than the recommended %d seconds."},
    {2320, "For series bursts the averaging interval should be at least %d seconds."},
    {2321, "The series depth is outside the recommended range; the recommended maximum is %g m."},
    {2322, "Check the series settings:\r"},
    {2323, "The settings need attention (finding 2323)."},
    {2324, "The settings need attention (finding 2324)."},
    {2325, "The settings need attention (finding 2325)."},
    {2326, "The settings need attention (finding 2326)."},
    {2327, "No series samples are set: the series bursts record nothing."},
    {2328, "The settings need attention (finding 2328)."},
    {2329, "The settings need attention (finding 2329)."},
    {2330, "The settings need attention (finding 2330)."},
    {2331, "The settings need attention (finding 2331)."},
    {2332, "The settings need attention (finding 2332)."},
    {2333, "The settings need attention (finding 2333)."},
    {2334, "The settings need attention (finding 2334)."},
    {2335, "The secondary burst is longer than its own interval of %d minutes (%d seconds)."},
}};

// Adds one pair to the message. Id 0 means no text from the table, and an absent text adds
// nothing. The caller's text is appended verbatim, so a percent sign in it is never taken as a
// conversion.
void AppendPiece(std::string& out, std::int32_t id, std::optional<std::string_view> text) {
  if (id != 0) out += MessageText(id);
  if (text) out += *text;
}

}  // namespace

// Scans from the front and returns the first row with this id. The view points into the table's
// literals and may be kept by the caller.
std::string_view MessageText(std::int32_t id) {
  for (const CatalogueEntry& entry : kCatalogue) {
    if (entry.id == id) return entry.text;
  }
  return {};
}

// Ids 2104 and 2108 without text arguments give "The settings cannot be carried out:", a carriage
// return, then "The two mode settings cannot both be 1." Nothing is formatted here, so a text with
// conversions would show its %g or %d; those belong to FormatMessage or ComposePieces.
std::string ComposeMessage(std::int32_t id1, std::optional<std::string_view> text1,
                           std::int32_t id2, std::optional<std::string_view> text2,
                           std::int32_t id3, std::optional<std::string_view> text3,
                           std::int32_t id4, std::optional<std::string_view> text4) {
  std::string out;
  AppendPiece(out, id1, text1);
  AppendPiece(out, id2, text2);
  AppendPiece(out, id3, text3);
  AppendPiece(out, id4, text4);
  return out;
}

// The arguments must follow the order of the conversions in the text. Id 2128, for instance, takes
// three integers: with a measurement interval of 600 s and an averaging interval of 120 s they are
// 600, 120 and 475, the last being 600 - 120 - 5.
std::string FormatMessage(std::int32_t id, std::initializer_list<FormatArg> args) {
  return FormatText(MessageText(id), args);
}

// Keeps the order of the pieces. An empty span gives an empty message.
std::string ComposePieces(std::span<const MessagePiece> pieces) {
  std::string out;
  for (const MessagePiece& piece : pieces) {
    // A piece without arguments bypasses FormatText, so a percent sign in its text comes out
    // unchanged.
    if (piece.args.empty()) {
      out += MessageText(piece.id);
    } else {
      out += FormatText(MessageText(piece.id), piece.args);
    }
  }
  return out;
}

}  // namespace velmora

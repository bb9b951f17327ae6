// The model's string table: the texts of the findings of the consistency
// checks, ids 2104 to 2131 and 2308 to 2335, and the ways they are put
// together into one message.
//
// Texts use a carriage return as line break, like every other message of the
// system. Pieces that are joined by ComposeMessage end their own sentence, so
// that joined pieces read as one message.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_format.h"

namespace velmora {

// The ids of the findings the checks raise, by what each finding says. The
// numbers are the string table's ids and what the planner reports as a
// piece's id, so they never change. "Heading" and "tail" ids are pieces
// that only stand before or after another finding.
enum class MessageId : std::int32_t {
  kCannotBeCarriedOut = 2104,  // heading of a composed error
  kDutyTooLowForPings = 2105,
  kDutyRaisedForPings = 2106,
  kBurstLongerThanInterval = 2107,
  kModeCodesBothOne = 2108,
  kVerticalBlankingBelowAdvised = 2109,
  kQualityMaySuffer = 2110,  // tail of the advisories 2109, 2111, 2130
  kVerticalRangeAboveAdvised = 2111,
  kBlankingOutsideRange = 2112,
  kVerticalCellOutsideRange = 2113,
  kVerticalRangeAboveAllowed = 2114,
  kReduceCells = 2115,  // tail of 2114
  kSeriesCellSizeOutsideRange = 2116,
  kSeriesBlankingOutsideRange = 2117,
  kSetOneModeCodeLow = 2120,  // tail of 2122
  kAveragingTooLongForInterval = 2121,
  kModeCodesBothHigh = 2122,
  kBurstsLongerThanInterval = 2123,
  kTooManyPingsForDistanceE = 2126,
  kDistanceATooLongForE = 2127,
  kSecondaryBurstLongerThanIdle = 2128,
  kVerticalCellBelowAdvised = 2130,
  kSeriesCellOutOfReach = 2308,  // tail of 2309
  kSeriesBlankingAboveAdvised = 2309,
  kSeriesOptionOutsideAdvised = 2311,
  kAveragingRaisedTo15 = 2314,
  kSeriesDepthOutsideRange = 2315,
  kSeriesCellSpanOutsideRange = 2316,
  kSeriesCellPositionOutsideRange = 2317,
  kSeriesOptionBelowMinimum = 2318,
  kAveragingBelowAdvised = 2319,
  kSeriesAveragingBelowAdvised = 2320,
  kSeriesDepthOutsideAdvised = 2321,
  kCheckSeriesSettings = 2322,  // heading of 2311
  kNoSeriesSamples = 2327,
  kSecondaryBurstLongerThanItsInterval = 2335,
};

// The text of a message id; empty for an id the table does not hold.
std::string_view MessageText(std::int32_t id);

// For each pair in order: the text of the id when the id is non-zero, then
// the text argument when it is present. An id without a text adds nothing.
std::string ComposeMessage(std::int32_t id1, std::optional<std::string_view> text1 = std::nullopt,
                           std::int32_t id2 = 0,
                           std::optional<std::string_view> text2 = std::nullopt,
                           std::int32_t id3 = 0,
                           std::optional<std::string_view> text3 = std::nullopt,
                           std::int32_t id4 = 0,
                           std::optional<std::string_view> text4 = std::nullopt);

// The text of the id used as a printf-style pattern for the arguments. Each
// argument keeps its type: a double where the text expects a double, a
// 32-bit integer where it expects an integer.
std::string FormatMessage(std::int32_t id, std::initializer_list<FormatArg> args);

// One piece of a composed message: the text of `id`, used as the pattern of
// `args` when there are any (a piece without arguments is the plain text,
// never formatted). Kept beside the text so that a caller can tell which
// finding and which bound a message names without reading its words.
struct MessagePiece {
  std::int32_t id = 0;  // a MessageId's number
  std::vector<FormatArg> args;
};

// The texts of the pieces, one after the other.
std::string ComposePieces(std::span<const MessagePiece> pieces);

}  // namespace velmora

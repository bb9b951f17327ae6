/*
 * Fills one header value set from the deployment model, turning along-beam distances into vertical
 * centimetres and remapping the two mode settings to the file's codes.
 */
#include "convert/header_values.h"

#include "model/rounding.h"
#include "platform/numeric.h"

namespace velmora {
namespace {

// A vertical distance in whole centimetres, as the headers carry it.
std::uint16_t VerticalCentimetres(double along_beam_m) {
  return Low16(RoundHalfAwayToInt(BeamToVertical(along_beam_m) * 100.0));
}

}  // namespace

HeaderValues HeaderValuesOf(const DeploymentModel& m) {
  HeaderValues v;
  v.cell_count = static_cast<std::uint16_t>(m.CellCount);
  v.vertical_cell_cm = VerticalCentimetres(m.CellSize);
  // The model keeps this distance in centimetres but the helper takes metres: 50 goes in as 0.5.
  v.vertical_blanking_cm = VerticalCentimetres(m.BlankingDistance * 0.01);
  v.mode_flag_byte = m.ModeFlag0 != 1 ? 1 : 0;
  v.averaging_interval = m.AveragingInterval;
  v.measurement_interval = m.MeasurementInterval;
  v.option_flag3_clear = Low16(m.OptionFlag3Clear);
  v.ping_count = static_cast<std::uint16_t>(m.PingCount);
  v.mode_byte = m.ModeWord == 0 ? 2 : (m.ModeWord == 1 ? 1 : 0);
  return v;
}

}  // namespace velmora

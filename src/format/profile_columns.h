// The fields of a profile record as columns, one value a profile or one
// per cell and beam: where the record holds each, and the names, types,
// dimensions and texts under which dump, the NetCDF export and the Python
// module (its arrays and its Dataset) show them. They all read this table.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "format/profile_file_format.h"

namespace velmora {

// A column's values as the record holds them. kTime is the record's 8 date
// bytes, shown as seconds since 1970 (stored as a double by the export,
// NaN where the bytes are no valid time).
enum class ColumnType { kTime, kUInt8, kInt16, kUInt16, kInt32, kUInt32 };

// An attribute of an exported variable beyond its long name.
struct ColumnAttribute {
  enum class Kind {
    kText,
    kTimeEncoding,  // how the time is stored (units, calendar): xarray decodes by it
    kFillNaN,       // the fill value NaN, where the record holds no valid time
  };
  std::string_view name;
  std::string_view text;
  Kind kind = Kind::kText;
};

struct ProfileColumn {
  std::string_view name;  // dump's key, the variable's and the array's name
  ColumnType type;
  // Where the record holds the column: at `offset`, and for one of cells
  // and beams `arrays_before` x B x C bytes further.
  std::size_t offset;
  std::size_t arrays_before;
  bool per_cell_and_beam;  // dimensions (time, cell, beam), else (time)
  std::string_view long_name;
  std::span<const ColumnAttribute> attributes;  // in the order the export writes them

  constexpr std::size_t OffsetIn(std::size_t beams, std::size_t cells) const {
    return offset + arrays_before * beams * cells;
  }
};

namespace column_texts {
inline constexpr ColumnAttribute kTime[] = {
    {"standard_name", "time"},
    {"units", "seconds since 1970-01-01 00:00:00", ColumnAttribute::Kind::kTimeEncoding},
    {"calendar", "proleptic_gregorian", ColumnAttribute::Kind::kTimeEncoding},
    // The instrument's clock keeps no record of leap seconds.
    {"units_metadata", "leap_seconds: unknown"},
    {"axis", "T"},
    // Only when time is no dimension: a coordinate variable has no fill.
    {"_FillValue", "NaN", ColumnAttribute::Kind::kFillNaN},
    {"coverage_content_type", "coordinate"},
    {"comment",
     "The instrument's clock as recorded; no time zone is known. Where the recorded date and "
     "time is no valid calendar time, time is no dimension and holds its fill value (NaN)."},
};
inline constexpr ColumnAttribute kMeasurement[] = {
    {"units", "1"},
    {"coverage_content_type", "auxiliaryInformation"},
    {"comment", "The profile's number in its conversion batch, from 0."},
};
// The record's other words and its byte arrays: values whose meaning the
// file does not carry, in the instrument's own units.
inline constexpr ColumnAttribute kAuxiliary[] = {
    {"units", "1"},
    {"coverage_content_type", "auxiliaryInformation"},
};
inline constexpr ColumnAttribute kVelocity[] = {
    {"units", "1"},
    {"coverage_content_type", "physicalMeasurement"},
    {"comment",
     "The values of the converted file in the instrument's own units: the conversion's divisor "
     "is applied, no scale to a physical unit."},
};
inline constexpr ColumnAttribute kHeadMatrix[] = {
    {"units", "1"},
    {"coverage_content_type", "auxiliaryInformation"},
    {"comment", "The fill value stands when no input has header blocks."},
};
}  // namespace column_texts

// The columns, in the order the export defines its variables.
enum class ColumnId : std::size_t {
  kTime,
  kMeasurement,
  kWord41,
  kWord43,
  kWord45,
  kWord47,
  kWord58,
  kValue49,
  kVelocity,
  kByteArrayA,
  kByteArrayB,
};

inline constexpr std::array<ProfileColumn, 11> kProfileColumns = {{
    {"time", ColumnType::kTime, profile_out::kDateTime, 0, false, "time of the profile as recorded",
     column_texts::kTime},
    {"measurement", ColumnType::kUInt32, profile_out::kNumber, 0, false,
     "measurement number of the profile", column_texts::kMeasurement},
    {"record_word_41", ColumnType::kUInt16, profile_out::kWords18To22, 0, false,
     "16-bit word at profile record offset 41", column_texts::kAuxiliary},
    {"record_word_43", ColumnType::kUInt16, profile_out::kWords18To22 + 2, 0, false,
     "16-bit word at profile record offset 43", column_texts::kAuxiliary},
    {"record_word_45", ColumnType::kUInt16, profile_out::kWords18To22 + 4, 0, false,
     "16-bit word at profile record offset 45", column_texts::kAuxiliary},
    {"record_word_47", ColumnType::kUInt16, profile_out::kWord28, 0, false,
     "16-bit word at profile record offset 47", column_texts::kAuxiliary},
    {"record_word_58", ColumnType::kUInt16, profile_out::kWord16, 0, false,
     "16-bit word at profile record offset 58", column_texts::kAuxiliary},
    {"record_value_49", ColumnType::kInt32, profile_out::kScaledValue, 0, false,
     "signed 32-bit value at profile record offset 49", column_texts::kAuxiliary},
    // The arrays follow the record's header: velocities, then the second
    // byte array, then the first.
    {"velocity", ColumnType::kInt16, profile_out::kArrays, 0, true, "velocity as converted",
     column_texts::kVelocity},
    {"byte_array_a", ColumnType::kUInt8, profile_out::kArrays, 3, true, "byte array A as converted",
     column_texts::kAuxiliary},
    {"byte_array_b", ColumnType::kUInt8, profile_out::kArrays, 2, true, "byte array B as converted",
     column_texts::kAuxiliary},
}};

constexpr const ProfileColumn& Column(ColumnId id) {
  return kProfileColumns[static_cast<std::size_t>(id)];
}

// The exported variables beside the columns: the numbers of the cells and
// beams, from 1, which name the columns' other dimensions, and the header
// blocks' head matrix.
struct ExportedVariable {
  std::string_view name;
  std::span<const std::string_view> dimensions;
  std::string_view long_name;
  std::span<const ColumnAttribute> attributes;
};
namespace column_texts {
inline constexpr std::string_view kCellDimensions[] = {"cell"};
inline constexpr std::string_view kBeamDimensions[] = {"beam"};
inline constexpr std::string_view kHeadMatrixDimensions[] = {"head_matrix_row",
                                                             "head_matrix_column"};
inline constexpr std::string_view kTimeName = "time";
inline constexpr std::string_view kProfileDimensions[] = {"profile"};
inline constexpr std::string_view kDistanceDimensions[] = {"cell"};
// A number that counts, as coordinates are described.
inline constexpr ColumnAttribute kNumber[] = {
    {"units", "1"},
    {"coverage_content_type", "coordinate"},
};
inline constexpr ColumnAttribute kDistance[] = {
    {"units", "m"},
    {"coverage_content_type", "coordinate"},
    {"comment",
     "vertical_blanking_m + (cell - 0.5) * vertical_cell_size_m, from the header's vertical "
     "blanking and cell size; positive gives the direction the instrument looks."},
};
inline constexpr ColumnAttribute kLatitude[] = {
    {"standard_name", "latitude"},
    {"units", "degrees_north"},
    {"coverage_content_type", "coordinate"},
};
inline constexpr ColumnAttribute kLongitude[] = {
    {"standard_name", "longitude"},
    {"units", "degrees_east"},
    {"coverage_content_type", "coordinate"},
};
inline constexpr ColumnAttribute kDepth[] = {
    {"standard_name", "depth"},
    {"units", "m"},
    {"positive", "down"},
    {"axis", "Z"},
    {"coverage_content_type", "coordinate"},
    {"comment",
     "The instrument's depth given with the export, less the distance for an instrument looking "
     "up, plus it for one looking down."},
};
}  // namespace column_texts
inline constexpr ExportedVariable kCellVariable = {"cell", column_texts::kCellDimensions,
                                                   "cell number, from 1", column_texts::kNumber};
inline constexpr ExportedVariable kBeamVariable = {"beam", column_texts::kBeamDimensions,
                                                   "beam number, from 1", column_texts::kNumber};
// The dimension along the profiles when time cannot be one.
inline constexpr ExportedVariable kProfileVariable = {"profile", column_texts::kProfileDimensions,
                                                      "profile number in the file, from 0",
                                                      column_texts::kNumber};
// The distance from the instrument to each cell's centre; `positive` is
// added from the header's orientation.
inline constexpr ExportedVariable kDistanceVariable = {
    "distance", column_texts::kDistanceDimensions,
    "vertical distance from the instrument to the centre of the cell", column_texts::kDistance};
// With the position a person gives: scalar coordinates, and the depth of
// each cell's centre when the instrument's depth is given.
inline constexpr ExportedVariable kLatitudeVariable = {
    "latitude", {}, "latitude of the instrument", column_texts::kLatitude};
inline constexpr ExportedVariable kLongitudeVariable = {
    "longitude", {}, "longitude of the instrument", column_texts::kLongitude};
inline constexpr ExportedVariable kDepthVariable = {"depth", column_texts::kDistanceDimensions,
                                                    "depth of the centre of the cell",
                                                    column_texts::kDepth};
inline constexpr ExportedVariable kHeadMatrixVariable = {
    "head_matrix", column_texts::kHeadMatrixDimensions, "head matrix as written, row by row",
    column_texts::kHeadMatrix};

// The dimensions of every column, the first along time (the time column's
// own name); then, for columns of cells and beams, cell and beam.
inline constexpr std::string_view kColumnDimensions[] = {"time", "cell", "beam"};
static_assert(kColumnDimensions[0] == kProfileColumns[0].name &&
              kColumnDimensions[1] == kCellVariable.name &&
              kColumnDimensions[2] == kBeamVariable.name);
constexpr std::span<const std::string_view> DimensionsOf(const ProfileColumn& column) {
  return std::span(kColumnDimensions).first(column.per_cell_and_beam ? 3 : 1);
}

}  // namespace velmora

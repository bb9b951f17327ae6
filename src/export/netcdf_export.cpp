#include "export/netcdf_export.h"

#include <hdf5.h>
#include <netcdf.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "convert/converter.h"
#include "convert/header_values.h"
#include "convert/messages.h"
#include "convert/open_profiles.h"
#include "convert/recording_order.h"
#include "export/compressed_chunks.h"
#include "export/library_lock.h"
#include "format/config_blocks.h"
#include "format/profile_columns.h"
#include "format/profile_file_format.h"
#include "format/profile_file_reader.h"
#include "format/recording_format.h"
#include "model/model_loading.h"
#include "platform/buffered_reader.h"
#include "platform/clock.h"
#include "platform/ole_date.h"
#include "platform/processors.h"
#include "platform/recording_prompt.h"

#ifndef VELMORA_VERSION
#error "VELMORA_VERSION (the project version) comes from src/export/CMakeLists.txt"
#endif

namespace velmora {
namespace {

// A file whose write failed (a full disk, a size limit) cannot be closed by
// the HDF5 library (1.10): the clean-up it registers for the process's exit
// would close it again and crash. So the clean-up is not registered; it
// only frees memory, and every file written whole is closed before.
void KeepHdf5FromExitCleanUp() {
  static const bool done = [] {
    H5dont_atexit();
    return true;
  }();
  (void)done;
}

constexpr std::size_t kMaxChunkProfiles = 1 << 16;
// Times of so many different steps have no resolution to speak of; the
// bound keeps the count of steps in constant memory.
constexpr std::size_t kMaxDistinctSteps = 1 << 16;

struct Shape {
  std::size_t beams = 0;
  std::size_t cells = 0;
  bool operator==(const Shape&) const = default;
};

// One thing to read: a converted file, or the batch of all recordings.
struct Input {
  std::vector<std::string> paths;  // one converted file, or the recordings
  bool recordings = false;
};

std::string UtcNowText() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// Seconds since 1970 as YYYY-MM-DDTHH:MM:SS, without a zone: none is known.
std::string TimeText(double seconds) {
  const auto whole = static_cast<std::time_t>(seconds);
  std::tm utc{};
  gmtime_r(&whole, &utc);
  char text[48];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  return text;
}

// An ISO 8601 duration of whole seconds: PnDTnHnMnS, zero parts left out.
std::string DurationText(std::int64_t seconds) {
  std::string text = "P";
  if (seconds >= 86400) text += std::to_string(seconds / 86400) + "D";
  seconds %= 86400;
  if (seconds == 0 && text.size() > 1) return text;
  text += 'T';
  if (seconds >= 3600) text += std::to_string(seconds / 3600) + "H";
  if (seconds % 3600 >= 60) text += std::to_string(seconds % 3600 / 60) + "M";
  if (seconds % 60 != 0 || text.back() == 'T') text += std::to_string(seconds % 60) + "S";
  return text;
}

// What the look at an input's start found.
struct InputShape {
  bool readable = true;  // false: the input could not be opened or read (shown)
  // B and C; unset for a file without any, or an input that is no regular
  // file: a pipe can be read only once, so its B and C are checked as it
  // is exported.
  std::optional<Shape> shape;
};

// Opens an input; nullptr, the failure shown, when it cannot be opened.
std::unique_ptr<ByteSource> OpenInput(const std::string& path, FileSystem& files, Prompt& prompt) {
  int error = 0;
  std::unique_ptr<ByteSource> source = files.OpenRead(path, error);
  if (!source) prompt.ShowFailure(messages::kUnableToOpen + path, error);
  return source;
}

// An input that could not be opened (shown by OpenInput).
InputShape Unreadable() {
  return {false, std::nullopt};
}

// An input whose reading failed, the failure shown.
InputShape Unreadable(const std::string& path, int error, Prompt& prompt) {
  prompt.ShowFailure(messages::kUnableToRead + path, error);
  return Unreadable();
}

// B and C that a recording's conversion writes: the setup's beams limited
// to three, and the model's cell count.
InputShape RecordingShape(const std::string& path, FileSystem& files, Prompt& prompt) {
  const std::unique_ptr<ByteSource> source = OpenInput(path, files, prompt);
  if (!source) return Unreadable();
  if (!source->IsRegular()) return {};
  ConfigBlocks raw;
  {
    BufferedReader reader(*source);
    raw = ReadConfigBlocks(reader);
  }
  if (source->Error() != 0) return Unreadable(path, source->Error(), prompt);
  // Takes the model's message box: the conversion shows it later, once.
  RecordingPrompt silent;
  const HeaderValues values = HeaderValuesOf(LoadModel(raw, {Clock::Process(), silent}).model);
  return {true, Shape{OutputBeams(raw.SetupBeamCount()), values.cell_count}};
}

// B and C of a converted file: its headers', or its first record's when it
// has none.
InputShape ConvertedShape(const std::string& path, FileSystem& files, Prompt& prompt) {
  const std::unique_ptr<ByteSource> source = OpenInput(path, files, prompt);
  if (!source) return Unreadable();
  if (!source->IsRegular()) return {};
  ProfileFileReader reader(*source);
  reader.SetProblemHandler([](const ProfileProblem&) {});  // shown when the file is exported
  const bool known = reader.Headers() != nullptr || reader.Next() != nullptr;
  if (reader.ReadError() != 0) return Unreadable(path, reader.ReadError(), prompt);
  if (!known) return {};
  return {true, Shape{reader.Beams(), reader.Cells()}};
}

// How a column is stored: as the record holds it, and the time as seconds
// in a double.
struct StoredType {
  nc_type type;
  std::size_t size;
};
StoredType StoredAs(ColumnType type) {
  switch (type) {
    case ColumnType::kTime:
      return {NC_DOUBLE, sizeof(double)};
    case ColumnType::kUInt8:
      return {NC_UBYTE, 1};
    case ColumnType::kInt16:
      return {NC_SHORT, 2};
    case ColumnType::kUInt16:
      return {NC_USHORT, 2};
    case ColumnType::kInt32:
      return {NC_INT, 4};
    case ColumnType::kUInt32:
      return {NC_UINT, 4};
  }
  return {NC_NAT, 0};
}

// The chunked variables are the columns, in the table's order.
constexpr std::size_t VariableOf(ColumnId id) {
  return static_cast<std::size_t>(id);
}

// A name from the table as the netCDF library takes it.
std::string NameText(std::string_view name) {
  return std::string(name);
}

// Workers for the chunks' compression: every processor the process may
// use (the writer bounds them by the memory its chunks may take).
std::size_t CompressionThreads() {
  return static_cast<std::size_t>(AvailableProcessors());
}

class NetcdfWriter {
 public:
  NetcdfWriter(const NetcdfExportOptions& options, Shape shape)
      : options_(options), shape_(shape) {}
  // A file not closed by Close is being discarded: nothing needs to reach
  // the disk.
  ~NetcdfWriter() {
    if (!open_) return;
    const std::unique_lock<std::mutex> library = LockNetcdfLibrary();
    nc_abort(ncid_);
  }
  NetcdfWriter(const NetcdfWriter&) = delete;
  NetcdfWriter& operator=(const NetcdfWriter&) = delete;

  // Defines the file with netCDF, which closes it; the variables along
  // time are then written chunk by chunk, and the header attributes last.
  // `fd` is an open descriptor of the file at `path`.
  bool Create(const std::string& path, int fd, const std::vector<std::string>& inputs) {
    path_ = path;
    const std::size_t values = shape_.beams * shape_.cells;
    chunk_ = options_.chunk_profiles;
    if (chunk_ == 0) {
      const std::size_t bytes = std::max<std::size_t>(values * sizeof(short), 1);
      chunk_ = std::clamp<std::size_t>(kDefaultChunkBytes / bytes, 1, kMaxChunkProfiles);
    }
    {
      const std::unique_lock<std::mutex> library = LockNetcdfLibrary();
      KeepHdf5FromExitCleanUp();
      if (!Ok(nc_create(path.c_str(), NC_NETCDF4 | NC_CLOBBER, &ncid_))) return false;
      open_ = true;
      if (!(DefineFile(inputs) && Ok(nc_enddef(ncid_)) && WriteCoordinates())) return false;
      open_ = false;
      if (!Ok(nc_close(ncid_))) return false;
    }

    std::vector<ChunkedVariable> variables(kProfileColumns.size());
    for (std::size_t v = 0; v < kProfileColumns.size(); ++v) {
      const ProfileColumn& column = kProfileColumns[v];
      variables[v].name = NameText(column.name);
      variables[v].element_size = StoredAs(column.type).size;
      if (column.per_cell_and_beam) {
        variables[v].values_per_profile = values;
        variables[v].other_dims = {shape_.cells, shape_.beams};
      }
    }
    chunks_.emplace(std::move(variables), chunk_, options_.deflate_level, CompressionThreads());
    return HdfOk(chunks_->Open(path, fd));
  }

  // The global attributes that the headers give, from the first input
  // that has them; written when the file is complete.
  void Headers(const ProfileHeaders& h) {
    if (!headers_) headers_ = h;
  }

  bool Add(const ProfileRecordView& r) {
    const std::size_t i = count_;
    const double seconds = Seconds(r.time);
    Put(ColumnId::kTime, i, seconds);
    Watch(seconds);
    Put(ColumnId::kMeasurement, i, r.measurement);
    Put(ColumnId::kWord41, i, r.word41);
    Put(ColumnId::kWord43, i, r.word43);
    Put(ColumnId::kWord45, i, r.word45);
    Put(ColumnId::kWord47, i, r.word47);
    Put(ColumnId::kWord58, i, r.word58);
    Put(ColumnId::kValue49, i, r.value49);
    const std::size_t values = shape_.beams * shape_.cells;
    if (values > 0) {
      std::memcpy(Data(ColumnId::kVelocity) + i * values * 2, r.velocity.data(), values * 2);
      std::memcpy(Data(ColumnId::kByteArrayA) + i * values, r.byte_array_a.data(), values);
      std::memcpy(Data(ColumnId::kByteArrayB) + i * values, r.byte_array_b.data(), values);
    }
    ++profiles_;
    return ++count_ < chunk_ || Flush();
  }

  // Hands on the profiles held so far.
  bool Flush() {
    if (count_ == 0) return true;
    const std::size_t n = count_;
    count_ = 0;
    return HdfOk(chunks_->Submit(n));
  }

  // Runs `read`, which adds profiles, on a thread of its own while this
  // one stores the chunks it fills: the storing (system calls copying the
  // chunks into the file) no longer waits for the reading, nor it for the
  // storing, and every HDF5 call stays on this thread.
  bool StoreWhileReading(const std::function<void()>& read) {
    chunks_->BeginConcurrentStore();
    std::exception_ptr thrown;
    std::thread reading([&] {
      try {
        read();
      } catch (...) {
        thrown = std::current_exception();
      }
      chunks_->EndSubmitting();
    });
    const bool stored = chunks_->StoreSubmitted();
    reading.join();
    if (thrown) std::rethrow_exception(thrown);
    return HdfOk(stored);
  }

  // Completes the file through netCDF again: the layout along the
  // profiles, which only the times read decide, the header attributes,
  // the head matrix and the variables that follow from them.
  bool Close() {
    if (!(Flush() && HdfOk(chunks_->Finish()))) return false;
    // The layout, the header attributes and the head matrix, through netCDF
    // again.
    const std::unique_lock<std::mutex> library = LockNetcdfLibrary();
    if (!Ok(nc_open(path_.c_str(), NC_WRITE, &ncid_))) return false;
    open_ = true;
    int time = 0, head_matrix = 0, profile = -1, distance = -1;
    if (!(Ok(nc_inq_varid(ncid_, NameText(Column(ColumnId::kTime).name).c_str(), &time)) &&
          Ok(nc_inq_varid(ncid_, NameText(kHeadMatrixVariable.name).c_str(), &head_matrix)) &&
          Ok(nc_redef(ncid_)) && TimeCoverage())) {
      return false;
    }
    const bool along_profile = options_.profile_dimension || !layout_reason_.empty();
    if (along_profile) {
      if (!DefineProfile(profile)) return false;
    } else if (!Ok(nc_del_att(ncid_, time, "_FillValue"))) {
      return false;  // a coordinate variable has no fill value
    }
    if (headers_ && !(WriteHeaders(*headers_) && DefineDistance(*headers_, distance))) return false;
    int latitude = -1, longitude = -1, depth = -1;
    const std::optional<MetadataPosition>& position = options_.metadata.position;
    if (position && !DefinePosition(*position, distance, latitude, longitude, depth)) return false;
    if (!(Coordinates(along_profile, distance >= 0, depth >= 0, position.has_value()) &&
          Metadata() && Ok(nc_enddef(ncid_)))) {
      return false;
    }
    if (headers_) {
      const std::size_t start[2] = {0, 0};
      const std::size_t count[2] = {3, 3};
      if (!Ok(nc_put_vara_short(ncid_, head_matrix, start, count, headers_->head_matrix.data()))) {
        return false;
      }
    }
    if (!((profile < 0 || WriteProfileNumbers(profile)) &&
          (distance < 0 || WriteDistance(*headers_, distance)))) {
      return false;
    }
    if (position && !WritePosition(*position, latitude, longitude, depth)) return false;
    open_ = false;
    return Ok(nc_close(ncid_));
  }

  // Why the times are no axis, when they are not.
  const std::string& LayoutReason() const { return layout_reason_; }

  std::uint64_t Profiles() const { return profiles_; }
  int Status() const { return status_; }

 private:
  std::uint8_t* Data(ColumnId id) { return chunks_->Data(VariableOf(id)); }
  template <typename T>
  void Put(ColumnId id, std::size_t i, T value) {
    std::memcpy(Data(id) + i * sizeof value, &value, sizeof value);
  }

  // The profile's time in seconds since 1970, NaN for no valid time.
  double Seconds(const CalendarFields& t) {
    const std::optional<std::int64_t> seconds = seconds_(t);
    return seconds ? static_cast<double>(*seconds) : std::nan("");
  }

  // What the times allow: the first profile at which they stop being an
  // axis, and the span and steps of the valid ones.
  void Watch(double seconds) {
    const std::uint64_t i = profiles_;
    if (std::isnan(seconds)) {
      NoAxis("no calendar time at profile ", i);
      return;
    }
    if (valid_times_ == 0) {
      first_time_ = last_time_ = seconds;
    } else {
      if (seconds > previous_time_) {
        const auto step = static_cast<std::int64_t>(seconds - previous_time_);
        if (steps_.size() < kMaxDistinctSteps || steps_.contains(step)) {
          ++steps_[step];
        } else {
          too_many_steps_ = true;
        }
      } else {
        NoAxis("times not strictly increasing at profile ", i);
      }
      first_time_ = std::min(first_time_, seconds);
      last_time_ = std::max(last_time_, seconds);
    }
    previous_time_ = seconds;
    ++valid_times_;
  }
  void NoAxis(const char* why, std::uint64_t profile) {
    if (layout_reason_.empty()) layout_reason_ = why + std::to_string(profile);
  }

  // The ACDD time coverage of the valid times; the resolution is the
  // median step between them (the lower one of an even count), left out
  // past kMaxDistinctSteps different steps.
  bool TimeCoverage() {
    const int g = NC_GLOBAL;
    if (valid_times_ == 0) return true;
    if (!(Text(g, "time_coverage_start", TimeText(first_time_)) &&
          Text(g, "time_coverage_end", TimeText(last_time_)) &&
          Text(g, "time_coverage_duration",
               DurationText(static_cast<std::int64_t>(last_time_ - first_time_))))) {
      return false;
    }
    std::uint64_t steps = 0;
    for (const auto& [step, count] : steps_) steps += count;
    if (steps == 0 || too_many_steps_) return true;
    std::uint64_t below = (steps - 1) / 2;
    for (const auto& [step, count] : steps_) {
      if (below < count) return Text(g, "time_coverage_resolution", DurationText(step));
      below -= count;
    }
    return true;
  }

  // The dimension along the profiles renamed `profile`, with its
  // coordinate; the time stays as an auxiliary coordinate with its fill.
  bool DefineProfile(int& var) {
    const std::string name = NameText(kProfileVariable.name);
    return Ok(nc_rename_dim(ncid_, time_dim_, name.c_str())) &&
           OtherVariable(kProfileVariable, NC_INT64, &time_dim_, var);
  }

  bool WriteProfileNumbers(int var) {
    std::vector<long long> numbers(std::min<std::uint64_t>(profiles_, 1 << 16));
    for (std::size_t start = 0; start < profiles_; start += numbers.size()) {
      const std::size_t count = std::min<std::size_t>(numbers.size(), profiles_ - start);
      for (std::size_t i = 0; i < count; ++i) numbers[i] = static_cast<long long>(start + i);
      if (!Ok(nc_put_vara_longlong(ncid_, var, &start, &count, numbers.data()))) return false;
    }
    return true;
  }

  // The distance to each cell's centre, when the header gives a cell size.
  bool DefineDistance(const ProfileHeaders& h, int& var) {
    if (h.VerticalCellSizeMetres() == 0) return true;
    if (!OtherVariable(kDistanceVariable, NC_DOUBLE, &cell_dim_, var)) return false;
    const std::string positive = h.OrientationText();
    return positive.empty() || Text(var, "positive", positive);
  }

  bool WriteDistance(const ProfileHeaders& h, int var) {
    const std::vector<double> distance = Distances(h, std::nullopt);
    const std::size_t start = 0;
    return shape_.cells == 0 ||
           Ok(nc_put_vara_double(ncid_, var, &start, &shape_.cells, distance.data()));
  }

  // The distances of the cells, or their depths below the surface from
  // the instrument's depth; empty when the header gives no cell size.
  std::vector<double> Distances(const ProfileHeaders& h, std::optional<double> depth) const {
    std::vector<double> values;
    if (h.VerticalCellSizeMetres() == 0) return values;
    const double sign = h.orientation == 1 ? -1.0 : 1.0;  // up: less deep
    for (std::size_t c = 0; c < shape_.cells; ++c) {
      const double d = h.VerticalBlankingMetres() +
                       (static_cast<double>(c + 1) - 0.5) * h.VerticalCellSizeMetres();
      values.push_back(depth ? *depth + sign * d : d);
    }
    return values;
  }

  // The position a person gave: scalar latitude and longitude, the depth
  // of each cell when the instrument's depth, the cell size and the
  // orientation are known, and the ACDD extents.
  bool DefinePosition(const MetadataPosition& p, int distance, int& latitude, int& longitude,
                      int& depth) {
    const int g = NC_GLOBAL;
    if (!(OtherVariable(kLatitudeVariable, NC_DOUBLE, nullptr, latitude) &&
          OtherVariable(kLongitudeVariable, NC_DOUBLE, nullptr, longitude) &&
          Number(g, "geospatial_lat_min", p.latitude) &&
          Number(g, "geospatial_lat_max", p.latitude) &&
          Text(g, "geospatial_lat_units", "degrees_north") &&
          Number(g, "geospatial_lon_min", p.longitude) &&
          Number(g, "geospatial_lon_max", p.longitude) &&
          Text(g, "geospatial_lon_units", "degrees_east"))) {
      return false;
    }
    if (!p.instrument_depth) return true;
    std::vector<double> depths;
    if (distance >= 0 && headers_->OrientationText()[0] != '\0') {
      depths = Distances(*headers_, p.instrument_depth);
      if (!OtherVariable(kDepthVariable, NC_DOUBLE, &cell_dim_, depth)) return false;
    }
    // The extent of the data: the cells' depths, else the instrument's.
    if (depths.empty()) depths.push_back(*p.instrument_depth);
    return Number(g, "geospatial_vertical_min", *std::min_element(depths.begin(), depths.end())) &&
           Number(g, "geospatial_vertical_max", *std::max_element(depths.begin(), depths.end())) &&
           Text(g, "geospatial_vertical_units", "m") &&
           Text(g, "geospatial_vertical_positive", "down");
  }

  bool WritePosition(const MetadataPosition& p, int latitude, int longitude, int depth) {
    if (!(Ok(nc_put_var_double(ncid_, latitude, &p.latitude)) &&
          Ok(nc_put_var_double(ncid_, longitude, &p.longitude)))) {
      return false;
    }
    if (depth < 0 || shape_.cells == 0) return true;
    const std::vector<double> depths = Distances(*headers_, p.instrument_depth);
    const std::size_t start = 0;
    return Ok(nc_put_vara_double(ncid_, depth, &start, &shape_.cells, depths.data()));
  }

  // What a person gave, over what the export generated: the variables'
  // attributes, then the global ones.
  bool Metadata() {
    for (const auto& [name, attributes] : options_.metadata.variables) {
      int var = 0;
      // A variable this file leaves out (the distance without a cell size,
      // profile when time is the dimension) takes nothing.
      if (nc_inq_varid(ncid_, name.c_str(), &var) != NC_NOERR) continue;
      nc_type type = NC_NAT;
      if (!Ok(nc_inq_vartype(ncid_, var, &type))) return false;
      for (const MetadataAttribute& a : attributes) {
        if (!Attribute(var, a, TakesVariableType(a.name) ? type : NC_NAT)) return false;
      }
    }
    for (const MetadataAttribute& a : options_.metadata.global) {
      if (!Attribute(NC_GLOBAL, a, NC_NAT)) return false;
    }
    return true;
  }

  // An attribute as given, numbers in `type` unless it is NC_NAT: then
  // integers as int (or int64 when one needs it) and the others double.
  bool Attribute(int var, const MetadataAttribute& a, nc_type type) {
    const char* name = a.name.c_str();
    const MetadataValue& v = a.value;
    switch (v.kind) {
      case MetadataValue::Kind::kText:
        return Text(var, name, v.text);
      case MetadataValue::Kind::kIntegers: {
        if (type == NC_NAT) {
          const bool wide = std::any_of(v.integers.begin(), v.integers.end(), [](long long i) {
            return i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max();
          });
          type = wide ? NC_INT64 : NC_INT;
        }
        return Ok(
            nc_put_att_longlong(ncid_, var, name, type, v.integers.size(), v.integers.data()));
      }
      case MetadataValue::Kind::kNumbers:
        return Ok(nc_put_att_double(ncid_, var, name, type == NC_NAT ? NC_DOUBLE : type,
                                    v.numbers.size(), v.numbers.data()));
    }
    return false;
  }

  bool Number(int var, const char* name, double value) {
    return Ok(nc_put_att_double(ncid_, var, name, NC_DOUBLE, 1, &value));
  }

  // The auxiliary coordinates of every column: the time when it is no
  // dimension, the distance and depth for the columns of cells, and the
  // position.
  bool Coordinates(bool along_profile, bool distance, bool depth, bool position) {
    for (const ProfileColumn& column : kProfileColumns) {
      std::string names;
      const auto add = [&names](std::string_view name) {
        if (!names.empty()) names += ' ';
        names += name;
      };
      if (along_profile && column.type != ColumnType::kTime) add(column_texts::kTimeName);
      if (distance && column.per_cell_and_beam) add(kDistanceVariable.name);
      if (depth && column.per_cell_and_beam) add(kDepthVariable.name);
      if (position && column.type != ColumnType::kTime) {
        add(kLatitudeVariable.name);
        add(kLongitudeVariable.name);
      }
      int var = 0;
      if (names.empty()) continue;
      if (!(Ok(nc_inq_varid(ncid_, NameText(column.name).c_str(), &var)) &&
            Text(var, "coordinates", names))) {
        return false;
      }
    }
    return true;
  }

  // A failure of the HDF5 library below netCDF.
  bool HdfOk(bool ok) { return ok || Ok(NC_EHDFERR); }

  bool WriteHeaders(const ProfileHeaders& h) {
    const int g = NC_GLOBAL;
    const int beams = h.beams;
    const int cells = h.cells;
    const int averaging = h.averaging_interval_s;
    const int measuring = h.measurement_interval_s;
    const short pings = h.ping_count;
    const double cell_size = h.VerticalCellSizeMetres();
    const double blanking = h.VerticalBlankingMetres();
    return Text(g, "serial", h.SerialText()) &&
           Ok(nc_put_att_int(ncid_, g, "beams", NC_INT, 1, &beams)) &&
           Ok(nc_put_att_int(ncid_, g, "cells", NC_INT, 1, &cells)) &&
           Ok(nc_put_att_double(ncid_, g, "vertical_cell_size_m", NC_DOUBLE, 1, &cell_size)) &&
           Ok(nc_put_att_double(ncid_, g, "vertical_blanking_m", NC_DOUBLE, 1, &blanking)) &&
           Ok(nc_put_att_int(ncid_, g, "averaging_interval_s", NC_INT, 1, &averaging)) &&
           Ok(nc_put_att_int(ncid_, g, "measurement_interval_s", NC_INT, 1, &measuring)) &&
           Ok(nc_put_att_short(ncid_, g, "ping_count", NC_SHORT, 1, &pings)) &&
           Text(g, "orientation", h.OrientationText()) &&
           Text(g, "setup_start_time", CalendarText(h.setup_time));
  }

  bool Ok(int status) {
    if (status != NC_NOERR && status_ == NC_NOERR) status_ = status;
    return status == NC_NOERR;
  }

  bool Text(int var, const char* name, const std::string& value) {
    return Ok(nc_put_att_text(ncid_, var, name, value.size(), value.c_str()));
  }

  // A column's variable: chunked along time, whole in cells and beams,
  // shuffled and deflated.
  bool ColumnVariable(const ProfileColumn& column) {
    const int dims[3] = {time_dim_, cell_dim_, beam_dim_};
    const int rank = static_cast<int>(DimensionsOf(column).size());
    int var = 0;
    if (!Ok(nc_def_var(ncid_, NameText(column.name).c_str(), StoredAs(column.type).type, rank, dims,
                       &var))) {
      return false;
    }
    // A chunk cannot be longer than a fixed dimension; an empty one (no
    // beams or no cells) still needs chunks of one.
    const std::size_t chunks[3] = {chunk_, std::max<std::size_t>(shape_.cells, 1),
                                   std::max<std::size_t>(shape_.beams, 1)};
    const bool empty = rank > 1 && shape_.beams * shape_.cells == 0;
    if (!empty && !Ok(nc_def_var_chunking(ncid_, var, NC_CHUNKED, chunks))) return false;
    if (options_.deflate_level > 0 &&
        !Ok(nc_def_var_deflate(ncid_, var, 1, 1, options_.deflate_level))) {
      return false;
    }
    return Describe(var, column.long_name, column.attributes);
  }

  // The long name and the further attributes, in the table's order.
  bool Describe(int var, std::string_view long_name, std::span<const ColumnAttribute> attributes) {
    if (!Text(var, "long_name", NameText(long_name))) return false;
    for (const ColumnAttribute& a : attributes) {
      const std::string name = NameText(a.name);
      if (a.kind == ColumnAttribute::Kind::kFillNaN) {
        const double fill = std::nan("");
        if (!Ok(nc_put_att_double(ncid_, var, name.c_str(), NC_DOUBLE, 1, &fill))) return false;
      } else if (!Text(var, name.c_str(), NameText(a.text))) {
        return false;
      }
    }
    return true;
  }

  // One of the variables beside the columns, of the given dimensions.
  bool OtherVariable(const ExportedVariable& variable, nc_type type, const int* dims, int& var) {
    return Ok(nc_def_var(ncid_, NameText(variable.name).c_str(), type,
                         static_cast<int>(variable.dimensions.size()), dims, &var)) &&
           Describe(var, variable.long_name, variable.attributes);
  }

  bool DefineFile(const std::vector<std::string>& inputs) {
    const int g = NC_GLOBAL;
    int row_dim = 0, column_dim = 0;
    std::string names;
    for (const std::string& path : inputs) {
      if (!names.empty()) names += '\n';
      names += path;
    }
    const std::string created = UtcNowText();
    std::string history = created;
    history += ' ';
    history += options_.command;
    std::string source = "Velmora ";
    source += VELMORA_VERSION;
    if (!(Text(g, "title", "Current profiles exported by Velmora") && Text(g, "source", source) &&
          Text(g, "history", history) && Text(g, "Conventions", "CF-1.11, ACDD-1.3") &&
          Text(g, "input_files", names) && Text(g, "date_created", created) &&
          Text(g, "product_version", VELMORA_VERSION) &&
          Text(g, "processing_level", "converted instrument values, no physical scaling") &&
          Text(g, "standard_name_vocabulary", "CF Standard Name Table v83"))) {
      return false;
    }
    const auto& matrix = kHeadMatrixVariable.dimensions;
    if (!(Ok(nc_def_dim(ncid_, NameText(kColumnDimensions[0]).c_str(), NC_UNLIMITED, &time_dim_)) &&
          Ok(nc_def_dim(ncid_, NameText(kColumnDimensions[1]).c_str(), shape_.cells, &cell_dim_)) &&
          Ok(nc_def_dim(ncid_, NameText(kColumnDimensions[2]).c_str(), shape_.beams, &beam_dim_)) &&
          Ok(nc_def_dim(ncid_, NameText(matrix[0]).c_str(), 3, &row_dim)) &&
          Ok(nc_def_dim(ncid_, NameText(matrix[1]).c_str(), 3, &column_dim)))) {
      return false;
    }
    for (const ProfileColumn& column : kProfileColumns) {
      if (!ColumnVariable(column)) return false;
    }
    const int matrix_dims[2] = {row_dim, column_dim};
    int head_matrix = 0;
    return OtherVariable(kCellVariable, NC_INT, &cell_dim_, cell_) &&
           OtherVariable(kBeamVariable, NC_INT, &beam_dim_, beam_) &&
           OtherVariable(kHeadMatrixVariable, NC_SHORT, matrix_dims, head_matrix);
  }

  bool WriteCoordinates() {
    std::vector<int> numbers(std::max(shape_.cells, shape_.beams));
    for (std::size_t i = 0; i < numbers.size(); ++i) numbers[i] = static_cast<int>(i + 1);
    const std::size_t start = 0;
    return (shape_.cells == 0 ||
            Ok(nc_put_vara_int(ncid_, cell_, &start, &shape_.cells, numbers.data()))) &&
           (shape_.beams == 0 ||
            Ok(nc_put_vara_int(ncid_, beam_, &start, &shape_.beams, numbers.data())));
  }

  const NetcdfExportOptions& options_;
  Shape shape_;
  int ncid_ = 0;
  bool open_ = false;
  int status_ = NC_NOERR;
  std::size_t chunk_ = 1;
  std::string path_;
  std::optional<CompressedChunkWriter> chunks_;
  std::size_t count_ = 0;  // profiles in the chunk being filled
  std::uint64_t profiles_ = 0;
  std::optional<ProfileHeaders> headers_;
  RecordSeconds seconds_;
  int time_dim_ = 0, cell_dim_ = 0, beam_dim_ = 0;
  int cell_ = 0, beam_ = 0;  // the coordinate variables
  // What the times read so far allow (Watch).
  std::string layout_reason_;
  std::uint64_t valid_times_ = 0;
  double first_time_ = 0, last_time_ = 0, previous_time_ = 0;
  std::map<std::int64_t, std::uint64_t> steps_;  // step in seconds: how often
  bool too_many_steps_ = false;                  // more distinct steps than kMaxDistinctSteps
};

// The temporary file that netCDF writes, beside the output; removed unless
// it took the output's name.
class TemporaryOutput {
 public:
  ~TemporaryOutput() { Discard(); }

  bool Create(const std::string& path, int& error) {
    path_ = path;
    fd_ = CreateTemporaryBeside(path, temporary_, folder_, error);
    return fd_ >= 0;
  }
  const std::string& Path() const { return temporary_; }
  int Descriptor() const { return fd_; }
  // True once the output's name holds the file.
  bool Published() const { return published_; }

  // Puts the complete file on the disk under the output's name.
  bool Commit(int& error) {
    if (::fsync(fd_) != 0) {
      error = errno;
      return false;
    }
    if (::close(fd_) != 0) {
      fd_ = -1;
      error = errno;
      return false;
    }
    fd_ = -1;
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
      error = errno;
      return false;
    }
    published_ = true;
    return SyncFolder(folder_, error);
  }

  void Discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!published_ && !temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
  }

 private:
  std::string path_, temporary_, folder_;
  int fd_ = -1;
  bool published_ = false;
};

// Shows the reader's findings as they come, as messages about the file.
void ShowProblems(ProfileFileReader& reader, const std::string& path, Prompt& prompt,
                  std::uint64_t& problems) {
  auto show = [&prompt, &problems, path](const ProfileProblem& p) {
    std::string text = "Problem at offset ";
    text += std::to_string(p.offset);
    text += ": ";
    text += p.text;
    text += '\r';
    text += path;
    prompt.ShowMessage(text);
    ++problems;
  };
  for (const ProfileProblem& p : reader.Problems()) show(p);
  reader.SetProblemHandler(show);
}

void ShowConversionMessages(const std::vector<ShownMessage>& shown, Prompt& prompt) {
  for (const ShownMessage& m : shown) {
    if (m.failure) {
      prompt.ShowFailure(m.text, m.system_error);
    } else {
      prompt.ShowMessage(m.text);
    }
  }
}

// The time of an input's first profile on the scale the recordings are
// sorted by (an invalid time gives 0.0, before every valid one); nullopt
// when there is none to read, or the input is no regular file: a pipe is
// read once, by the export, and keeps its place.
std::optional<double> FirstTime(const Input& input, FileSystem& files) {
  int error = 0;
  const std::unique_ptr<ByteSource> source = files.OpenRead(input.paths.front(), error);
  if (!source || !source->IsRegular()) return std::nullopt;
  if (input.recordings) {
    bool data_missing = false;
    return FirstProfileTime(*source, data_missing);
  }
  ProfileFileReader reader(*source);
  reader.SetProblemHandler([](const ProfileProblem&) {});  // shown when the file is exported
  const ProfileRecordView* first = reader.Next();
  if (first == nullptr) return std::nullopt;
  const CalendarFields& t = first->time;
  double value = 0.0;
  if (!MakeOleDate(t.year, t.month, t.day, t.hour, t.minute, t.second, value)) return 0.0;
  return value;
}

// The inputs in the order of their first profile's time, as convert
// sorts a batch: a stable sort in which an input without a time keeps
// its place.
std::vector<Input> InTimeOrder(std::vector<Input> inputs, FileSystem& files) {
  if (inputs.size() < 2) return inputs;
  std::vector<std::optional<double>> times;
  for (const Input& input : inputs) times.push_back(FirstTime(input, files));
  std::vector<Input> sorted;
  for (const std::size_t i : StableOrder(inputs.size(), [&](std::size_t a, std::size_t b) {
         return times[a] && times[b] && *times[a] < *times[b];
       })) {
    sorted.push_back(std::move(inputs[i]));
  }
  return sorted;
}

enum class ReadOutcome { kDone, kFailed, kStopped };

// One export: the output is created when the first input shows its B and
// C (or at the end, when none does), and everything read goes into it.
class Exporter {
 public:
  Exporter(const std::string& out_path, const NetcdfExportOptions& options, Prompt& prompt,
           NetcdfExportResult& result)
      : out_path_(out_path), options_(options), prompt_(prompt), result_(result) {}

  void SetShape(Shape shape) { shape_ = shape; }

  // Copies every profile of the reader into the file. `take_messages`
  // passes on what a conversion has shown meanwhile.
  ReadOutcome Copy(ProfileFileReader& reader, const std::function<void()>& take_messages) {
    const ProfileHeaders* headers = reader.Headers();
    take_messages();
    if (headers != nullptr) {
      if (!Accepts(reader.Beams(), reader.Cells())) return ReadOutcome::kFailed;
      if (!Open()) return Failed();
      writer_->Headers(*headers);
    }
    if (!writer_ || open_failed_) return Read(reader, take_messages);
    ReadOutcome outcome = ReadOutcome::kDone;
    if (!writer_->StoreWhileReading([&] { outcome = Read(reader, take_messages); }) &&
        outcome == ReadOutcome::kDone) {
      return Failed();
    }
    return outcome;
  }

  // The copying itself; on the reading thread once the file is open.
  ReadOutcome Read(ProfileFileReader& reader, const std::function<void()>& take_messages) {
    std::uint64_t since = 0;
    while (const ProfileRecordView* r = reader.Next()) {
      if (Stopped()) return ReadOutcome::kStopped;
      if (!Accepts(r->beams, r->cells)) return ReadOutcome::kFailed;
      if (!(Open() && writer_->Add(*r))) return Failed();
      if (++since == 4096) {
        since = 0;
        take_messages();
      }
    }
    take_messages();
    return Stopped() ? ReadOutcome::kStopped : ReadOutcome::kDone;
  }

  // Completes the file and gives it the output's name.
  bool Commit() {
    if (!Open() || !writer_->Close()) {
      Failed();
      return false;
    }
    result_.profiles = writer_->Profiles();
    result_.layout_reason = writer_->LayoutReason();
    if (Stopped()) return false;
    int error = 0;
    if (!temporary_.Commit(error)) {
      prompt_.ShowFailure(messages::kUnableToWrite + out_path_, error);
      return false;
    }
    return true;
  }

  bool Stopped() const { return options_.stop != nullptr && options_.stop->Requested(); }
  bool Published() const { return temporary_.Published(); }

 private:
  // Every input must have the B and C of the first; a record of other
  // counts would not fit the arrays.
  bool Accepts(std::size_t beams, std::size_t cells) {
    const Shape shape{beams, cells};
    if (!shape_) shape_ = shape;
    if (*shape_ == shape) return true;
    prompt_.ShowMessage(messages::kAppendMismatch);
    return false;
  }

  bool Open() {
    if (open_failed_) return false;
    if (writer_) return true;
    open_failed_ = true;
    const Shape shape = shape_.value_or(Shape{});
    result_.beams = shape.beams;
    result_.cells = shape.cells;
    int error = 0;
    if (!temporary_.Create(out_path_, error)) {
      prompt_.ShowFailure(messages::kUnableToOpen + out_path_, error);
      return false;
    }
    writer_.emplace(options_, shape);
    if (!writer_->Create(temporary_.Path(), temporary_.Descriptor(), result_.order)) return false;
    open_failed_ = false;
    return true;
  }

  ReadOutcome Failed() {
    if (!writer_) return ReadOutcome::kFailed;  // shown by Open
    const int status = writer_->Status();
    if (status != NC_NOERR) {
      const std::unique_lock<std::mutex> library = LockNetcdfLibrary();
      result_.library_error = nc_strerror(status);
    }
    // Positive netCDF codes are the system's error numbers.
    prompt_.ShowFailure(messages::kUnableToWrite + out_path_, status > 0 ? status : 0);
    return ReadOutcome::kFailed;
  }

  const std::string& out_path_;
  const NetcdfExportOptions& options_;
  Prompt& prompt_;
  NetcdfExportResult& result_;
  std::optional<Shape> shape_;
  // Declared before the writer, so that the file is closed before it is
  // removed.
  TemporaryOutput temporary_;
  std::optional<NetcdfWriter> writer_;
  bool open_failed_ = false;
};

}  // namespace

NetcdfExportResult ExportNetcdf(const std::string& out_path, const std::vector<std::string>& inputs,
                                const NetcdfExportOptions& options, Prompt& prompt,
                                FileSystem& files) {
  NetcdfExportResult result;

  // The recordings as convert orders them, converted as one batch in the
  // place of the first of them; converted files where they were given.
  std::vector<std::string> recordings;
  for (const std::string& path : inputs) {
    if (IsRecordingPath(path)) recordings.push_back(path);
  }
  result.recordings = recordings.size();
  if (Converter::BeyondBatchLimit(recordings.size())) {
    result.beyond_batch_limit = true;
    return result;
  }
  if (!options.keep_order) SortChronologically(recordings, prompt, files);
  std::vector<Input> order;
  for (const std::string& path : inputs) {
    if (!IsRecordingPath(path)) {
      order.push_back({{path}, false});
    } else if (!recordings.empty()) {
      order.push_back({std::move(recordings), true});
      recordings.clear();
    }
  }
  if (!options.keep_order) order = InTimeOrder(std::move(order), files);
  for (const Input& input : order) {
    result.order.insert(result.order.end(), input.paths.begin(), input.paths.end());
  }

  // Nothing is written for an input that is the output itself.
  for (const std::string& path : result.order) {
    if (files.SameFile(path, out_path)) {
      prompt.ShowMessage(messages::kSameFile + out_path);
      return result;
    }
  }

  // B and C of every input before anything is written: the converted
  // files' headers, and what the setup block of each recording gives.
  Exporter exporter(out_path, options, prompt, result);
  std::optional<Shape> shape;
  for (const std::string& path : result.order) {
    const InputShape s = IsRecordingPath(path) ? RecordingShape(path, files, prompt)
                                               : ConvertedShape(path, files, prompt);
    if (!s.readable) return result;
    if (!s.shape) continue;
    if (shape && *shape != *s.shape) {
      prompt.ShowMessage(messages::kAppendMismatch);
      return result;
    }
    shape = s.shape;
  }
  if (shape) exporter.SetShape(*shape);

  for (const Input& input : order) {
    if (exporter.Stopped()) break;
    const RecordingOptions recording{options.checksum_control, options.down_orientation,
                                     options.stop};
    const std::unique_ptr<OpenedProfiles> profiles =
        input.recordings ? OpenRecordings(input.paths, recording, files)
                         : OpenProfiles(input.paths.front(), recording, files);
    ProfileFileReader* reader = profiles->Reader();
    if (reader == nullptr) {
      ShowConversionMessages(profiles->TakeMessages(), prompt);
      return result;
    }
    reader->SetStopSignal(options.stop);
    ShowProblems(*reader, input.paths.front(), prompt, result.problems);
    ReadOutcome outcome =
        exporter.Copy(*reader, [&] { ShowConversionMessages(profiles->TakeMessages(), prompt); });
    if (outcome == ReadOutcome::kDone) {
      const ProfilesEnd end = profiles->Finish();
      ShowConversionMessages(end.messages, prompt);
      // A conversion's read failure was shown by the conversion; what it
      // wrote is cut.
      if (end.cut || reader->ReadError() != 0) outcome = ReadOutcome::kFailed;
    }
    if (outcome == ReadOutcome::kFailed) return result;
  }
  if (exporter.Stopped()) {
    result.stopped = true;
    return result;
  }
  result.written = exporter.Commit();
  result.replaced = exporter.Published();
  // The stop is looked at up to the commit, which then runs to its end: a
  // stop that comes while it runs, or after the name took the file, stops
  // nothing.
  result.stopped = !exporter.Published() && exporter.Stopped();
  return result;
}

}  // namespace velmora

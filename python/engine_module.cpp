// velmora._engine: the commands of velmora-cli for the Python package, which
// checks the arguments' types and turns the JSON into Python objects. The
// GIL is released while the engine works; Ctrl-C in the main thread stops
// a batch or a read between records.
#include <malloc.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <signal.h>

#include <atomic>
#include <limits>
#include <optional>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cli/archive_command.h"
#include "cli/convert_command.h"
#include "cli/json_writer.h"
#include "cli/message_output.h"
#include "cli/model_commands.h"
#include "cli/profile_report.h"
#include "cli/scan_command.h"
#include "convert/convert_alone.h"
#include "convert/converter.h"
#include "convert/open_profiles.h"
#include "format/profile_columns.h"
#ifdef VELMORA_HAS_NETCDF
#include "export/netcdf_export.h"
#endif
#include "platform/stop_signal.h"
#include "profile_columns.h"
#include "profile_index.h"

namespace py = pybind11;

namespace velmora::python {
namespace {

// Failures of the engine; Python sees them as velmora.Error.
class EngineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The stop signal of the work running in the main thread while SIGINT is
// ours; a plain pointer store, so safe for the handler to read.
std::atomic<StopSignal*> interrupt_target{nullptr};
static_assert(std::atomic<StopSignal*>::is_always_lock_free);

void OnInterrupt(int /*number*/) {
  if (StopSignal* stop = interrupt_target.load()) stop->Request();
}

// Takes SIGINT for the duration of the work when `active` (the caller is
// the main thread and Python's own handler is in place), so that Ctrl-C
// stops the work between records, then puts Python's handler back. No
// restart: a read that waits returns.
class InterruptScope {
 public:
  InterruptScope(bool active, StopSignal& stop) : active_(active) {
    if (!active_) return;
    interrupt_target.store(&stop);
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGINT, &action, &previous_);
  }
  ~InterruptScope() {
    if (!active_) return;
    sigaction(SIGINT, &previous_, nullptr);
    interrupt_target.store(nullptr);
  }
  InterruptScope(const InterruptScope&) = delete;
  InterruptScope& operator=(const InterruptScope&) = delete;

 private:
  bool active_;
  struct sigaction previous_ {};
};

[[noreturn]] void RaiseInterrupt() {
  PyErr_SetNone(PyExc_KeyboardInterrupt);
  throw py::error_already_set();
}

// The text of a command-line option's usage error, naming the Python
// argument instead: "--at: ..." becomes "at: ...".
[[noreturn]] void RaiseArgumentError(std::string message, std::string_view option,
                                     std::string_view argument) {
  if (message.starts_with(option)) message.replace(0, option.size(), argument);
  throw py::value_error(message);
}

// What a command printed on standard error, as one message.
std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// The engine's refusal of more recordings than one batch converts.
[[noreturn]] void RaiseBatchLimit(std::size_t recordings) {
  throw py::value_error("paths: at most " + std::to_string(Converter::kBatchLimit) +
                        " recordings are converted in one batch, got " +
                        std::to_string(recordings));
}

py::bytes Convert(const std::vector<std::string>& paths, bool checksum, bool down, bool append,
                  bool overwrite, bool keep_order, bool interruptible) {
  cli::ConvertOptions options;
  options.files = paths;
  options.no_checksum = !checksum;
  options.down = down;
  options.append = append;
  options.overwrite = overwrite;
  options.keep_order = keep_order;
  options.json = true;
  options.jobs = Converter::DefaultJobs();
  std::ostringstream out;
  std::ostringstream err;  // the messages are in the JSON
  std::istringstream in;
  StopSignal stop;
  int status = 0;
  {
    py::gil_scoped_release unlocked;
    const InterruptScope interrupt(interruptible, stop);
    status = cli::RunConvertBatch(options, stop, out, err, in, false, false);
  }
  if (status == cli::kConvertStopped) RaiseInterrupt();
  if (status == cli::kConvertRefused) RaiseBatchLimit(paths.size());
  return py::bytes(out.str());
}

// Runs a command that prints JSON, without the GIL: what it printed, or
// what it printed on standard error as the failure.
template <typename Options>
py::bytes RunJsonCommand(int (*run)(const Options&, std::ostream&, std::ostream&),
                         const Options& options) {
  std::ostringstream out;
  std::ostringstream err;
  int status = 0;
  {
    py::gil_scoped_release unlocked;
    status = run(options, out, err);
  }
  if (status != 0) throw EngineError(Trimmed(err.str()));
  return py::bytes(out.str());
}

py::bytes Scan(const std::string& path, bool checksum) {
  cli::ScanOptions options;
  options.file = path;
  options.json = true;
  options.checksum_control = checksum;
  return RunJsonCommand(&cli::RunScan, options);
}

std::optional<double> ReadAt(const std::optional<std::string>& at) {
  if (!at) return std::nullopt;
  double date = 0.0;
  if (std::optional<std::string> error = cli::ReadAtOption(*at, date)) {
    RaiseArgumentError(std::move(*error), "--at", "at");
  }
  return date;
}

py::bytes Info(const std::string& path, const std::optional<std::string>& at) {
  cli::InfoOptions options;
  options.file = path;
  options.json = true;
  options.at = ReadAt(at);
  return RunJsonCommand(&cli::RunInfo, options);
}

py::bytes Plan(const std::optional<std::string>& family, const std::string& beams,
               const std::string& frequency, const std::vector<std::string>& settings,
               const std::optional<std::string>& at) {
  cli::PlanOptions options;
  options.json = true;
  options.at = ReadAt(at);
  if (family) {
    std::int32_t value = 0;
    if (std::optional<std::string> error = cli::ReadFamilyOption(*family, value)) {
      RaiseArgumentError(std::move(*error), "--family", "family");
    }
    options.plan.family = value;
  }
  if (std::optional<std::string> error = cli::ReadBeamsOption(beams, options.plan.beams)) {
    RaiseArgumentError(std::move(*error), "--beams", "beams");
  }
  if (std::optional<std::string> error =
          cli::ReadFrequencyOption(frequency, options.plan.frequency)) {
    RaiseArgumentError(std::move(*error), "--frequency", "frequency");
  }
  for (const std::string& setting : settings) {
    if (std::optional<std::string> error = cli::ReadSetOption(setting, options.plan.assignments)) {
      RaiseArgumentError(std::move(*error), "--set", "settings");
    }
  }
  std::ostringstream out;
  {
    py::gil_scoped_release unlocked;
    cli::RunPlan(options, out);
  }
  return py::bytes(out.str());
}

// The numpy type of a column's array; the time in seconds since 1970.
py::dtype ArrayType(ColumnType type) {
  switch (type) {
    case ColumnType::kTime:
      return py::dtype::of<std::int64_t>();
    case ColumnType::kUInt8:
      return py::dtype::of<std::uint8_t>();
    case ColumnType::kInt16:
      return py::dtype::of<std::int16_t>();
    case ColumnType::kUInt16:
      return py::dtype::of<std::uint16_t>();
    case ColumnType::kInt32:
      return py::dtype::of<std::int32_t>();
    case ColumnType::kUInt32:
      return py::dtype::of<std::uint32_t>();
  }
  throw std::logic_error("a column type without a numpy type");
}

// A column as a numpy array that owns its block: no copy.
py::array Owned(Column& column, py::dtype type, std::vector<py::ssize_t> shape) {
  void* data = column.Release();
  py::capsule owner(data, [](void* block) { std::free(block); });
  return py::array(std::move(type), std::move(shape), data, owner);
}

// A vector's values as a numpy array that keeps the vector: no copy.
template <typename T>
py::array_t<T> Handed(std::vector<T>&& values) {
  auto* kept = new std::vector<T>(std::move(values));
  py::capsule owner(kept, [](void* vector) { delete static_cast<std::vector<T>*>(vector); });
  return py::array_t<T>(static_cast<py::ssize_t>(kept->size()), kept->data(), owner);
}

py::str Text(std::string_view text) {
  return py::str(text.data(), text.size());
}

py::tuple Dimensions(std::span<const std::string_view> names) {
  py::list list;
  for (const std::string_view name : names) list.append(Text(name));
  return py::tuple(list);
}

// A variable of the export as the Dataset describes it: its dimensions,
// its attributes (the long name first), and how xarray stores a decoded
// time ("encoding").
py::dict Described(std::span<const std::string_view> dimensions, std::string_view long_name,
                   std::span<const ColumnAttribute> attributes) {
  py::dict attrs;
  py::dict encoding;
  attrs["long_name"] = Text(long_name);
  for (const ColumnAttribute& a : attributes) {
    switch (a.kind) {
      case ColumnAttribute::Kind::kText:
        attrs[Text(a.name)] = Text(a.text);
        break;
      case ColumnAttribute::Kind::kTimeEncoding:
        encoding[Text(a.name)] = Text(a.text);
        break;
      case ColumnAttribute::Kind::kFillNaN:
        encoding[Text(a.name)] = std::numeric_limits<double>::quiet_NaN();
        break;
    }
  }
  py::dict variable;
  variable["dims"] = Dimensions(dimensions);
  variable["attrs"] = std::move(attrs);
  variable["encoding"] = std::move(encoding);
  return variable;
}

// The table of profile columns, and the export's other variables, for the
// package to build its arrays and Dataset from: name to a description, in
// the table's order.
py::dict ProfileColumnTable() {
  py::dict columns;
  for (const ProfileColumn& column : kProfileColumns) {
    py::dict described = Described(DimensionsOf(column), column.long_name, column.attributes);
    // The export stores the time's seconds as a double.
    if (column.type == ColumnType::kTime)
      described["encoding"].cast<py::dict>()["dtype"] = "float64";
    columns[Text(column.name)] = std::move(described);
  }
  return columns;
}

py::dict OtherVariableTable() {
  py::dict variables;
  for (const ExportedVariable* v :
       {&kCellVariable, &kBeamVariable, &kHeadMatrixVariable, &kProfileVariable, &kDistanceVariable,
        &kLatitudeVariable, &kLongitudeVariable, &kDepthVariable}) {
    variables[Text(v->name)] = Described(v->dimensions, v->long_name, v->attributes);
  }
  return variables;
}

// A path or message from the engine as Python text: the file system's
// encoding, undecodable bytes kept as surrogates (as os.fsdecode does).
py::str FileSystemText(const std::string& text) {
  PyObject* decoded =
      PyUnicode_DecodeFSDefaultAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
  if (decoded == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(decoded);
}

// The columns as numpy arrays that own their blocks, by column name.
py::dict Arrays(ProfileColumns& c) {
  const auto n = static_cast<py::ssize_t>(c.count);
  py::dict arrays;
  for (std::size_t i = 0; i < kProfileColumns.size(); ++i) {
    if (!c.Keeps(i)) continue;
    const ProfileColumn& column = kProfileColumns[i];
    std::vector<py::ssize_t> shape = {n};
    if (column.per_cell_and_beam) {
      shape.push_back(static_cast<py::ssize_t>(c.cells));
      shape.push_back(static_cast<py::ssize_t>(c.beams));
    }
    arrays[Text(column.name)] = Owned(c.columns[i], ArrayType(column.type), std::move(shape));
  }
  return arrays;
}

py::list Problems(const std::vector<ProfileProblem>& found) {
  py::list problems;
  for (const ProfileProblem& p : found) {
    py::dict problem;
    problem["offset"] = p.offset;
    problem["text"] = FileSystemText(p.text);
    problems.append(std::move(problem));
  }
  return problems;
}

py::dict Failed(const std::string& error, int error_number) {
  // The package raises the error that fits the system's error number.
  py::dict failed;
  failed["error"] = FileSystemText(error);
  failed["errno"] = error_number;
  return failed;
}

std::string HeadersJson(const std::optional<ProfileHeaders>& headers) {
  std::ostringstream text;
  cli::JsonWriter json(text);
  cli::WriteHeadersJson(json, headers ? &*headers : nullptr);
  json.Finish();
  return text.str();
}

// One pass over a converted file: where its sound records are, their
// times, and what is wrong with it.
py::dict Index(const std::string& path, bool interruptible) {
  StopSignal stop;
  ProfileIndex index;
  {
    py::gil_scoped_release unlocked;
    const InterruptScope interrupt(interruptible, stop);
    index = IndexProfileFile(path, stop);
  }
  if (index.stopped) RaiseInterrupt();
  if (index.error) return Failed(*index.error, index.error_number);
  py::dict read;
  read["headers"] = py::bytes(HeadersJson(index.headers));
  read["beams"] = index.beams;
  read["cells"] = index.cells;
  read["count"] = index.count;
  read["first"] = index.first;
  read["length"] = ProfileRecordLength(index.beams, index.cells);
  if (index.offsets.empty()) {
    read["offsets"] = py::none();
  } else {
    read["offsets"] = Handed(std::move(index.offsets));
  }
  read["time"] = Handed(std::move(index.times));
  read["problems"] = Problems(index.problems);
  return read;
}

// The profiles of the records at the offsets an index found.
py::dict ReadRecords(
    const std::string& path,
    const py::array_t<std::uint64_t, py::array::c_style | py::array::forcecast>& at,
    std::size_t beams, std::size_t cells, const std::vector<std::string>& names) {
  const std::span<const std::uint64_t> offsets(at.data(), static_cast<std::size_t>(at.size()));
  std::vector<bool> kept(kProfileColumns.size(), false);
  for (const std::string& name : names) {
    bool known = false;
    for (std::size_t i = 0; i < kProfileColumns.size(); ++i) {
      if (kProfileColumns[i].name == name) kept[i] = known = true;
    }
    if (!known) throw py::value_error("no profile column " + name);
  }
  ReadResult result;
  {
    py::gil_scoped_release unlocked;
    // Blocks of earlier reads that their arrays gave back stay with the C
    // library, in an arena per thread, once it stops mapping blocks of
    // their size on their own; over the chunks of a season they would
    // add up to many chunks. Handed back to the system when they are more
    // than a few.
    constexpr std::size_t kKeptFree = std::size_t{64} << 20;
    if (::mallinfo2().fordblks > kKeptFree) (void)::malloc_trim(0);
    result = ReadProfileRecords(path, offsets, beams, cells, std::move(kept));
  }
  if (result.error) return Failed(*result.error, result.error_number);
  py::dict read;
  read["arrays"] = Arrays(*result.columns);
  return read;
}

py::dict Read(const std::string& path, bool checksum, bool down, bool interruptible) {
  if (!IsRecordingPath(path) && (!checksum || down)) {
    throw py::value_error("checksum and down apply to recordings (.hbx, .hby, .hbz) only");
  }
  StopSignal stop;
  ReadResult result;
  {
    py::gil_scoped_release unlocked;
    const InterruptScope interrupt(interruptible, stop);
    result = ReadProfiles(path, checksum, down, stop);
  }
  if (result.stopped) RaiseInterrupt();
  if (result.error) return Failed(*result.error, result.error_number);

  ProfileColumns& c = *result.columns;
  py::list messages;
  for (const std::string& m : result.messages) messages.append(FileSystemText(m));

  py::dict read;
  read["headers"] = py::bytes(HeadersJson(result.headers));
  read["arrays"] = Arrays(c);
  read["problems"] = Problems(result.problems);
  read["messages"] = std::move(messages);
  read["checksum_failures"] = py::cast(result.checksum_failure_offsets);
  read["beams"] = c.beams;
  read["cells"] = c.cells;
  return read;
}

#ifdef VELMORA_HAS_NETCDF
// Keeps what the export shows: as the system shows it, and as velmora-cli
// prints it (for the error when nothing was written).
class KeptMessages final : public Prompt {
 public:
  std::vector<std::string> texts;
  std::vector<std::string> printed;

  void ShowMessage(const std::string& text) override { ShowFailure(text, 0); }
  void ShowFailure(const std::string& text, int system_error) override {
    texts.push_back(text);
    printed.push_back(cli::FailureText(text, system_error));
  }
  bool AskYesNo(const std::string& /*question*/) override { return false; }
};

// The metadata as the export reads it; a ValueError with the reason when it
// cannot be read.
ExportMetadata MetadataOf(const std::string& json) {
  ExportMetadata metadata;
  if (json.empty()) return metadata;
  if (const auto error = ReadExportMetadata(json, metadata)) {
    throw py::value_error("metadata: " + *error);
  }
  return metadata;
}

// An attribute for the Dataset: (name, kind, value, takes the variable's
// type), kind "text", "integers" or "numbers".
py::tuple AttributeTuple(const MetadataAttribute& a) {
  const MetadataValue& v = a.value;
  py::object value;
  const char* kind = "text";
  if (v.kind == MetadataValue::Kind::kText) {
    value = Text(v.text);
  } else if (v.kind == MetadataValue::Kind::kIntegers) {
    kind = "integers";
    value = py::cast(v.integers);
  } else {
    kind = "numbers";
    value = py::cast(v.numbers);
  }
  return py::make_tuple(Text(a.name), kind, value, TakesVariableType(a.name));
}

// The metadata for the Dataset, read as the export reads it.
py::dict ReadMetadata(const std::string& json) {
  const ExportMetadata metadata = MetadataOf(json);
  py::list global;
  for (const MetadataAttribute& a : metadata.global) global.append(AttributeTuple(a));
  py::list variables;
  for (const auto& [name, attributes] : metadata.variables) {
    py::list list;
    for (const MetadataAttribute& a : attributes) list.append(AttributeTuple(a));
    variables.append(py::make_tuple(Text(name), list));
  }
  py::dict read;
  read["global"] = global;
  read["variables"] = variables;
  read["position"] = py::none();
  if (metadata.position) {
    py::dict position;
    position["latitude"] = metadata.position->latitude;
    position["longitude"] = metadata.position->longitude;
    if (metadata.position->instrument_depth) {
      position["instrument_depth"] = *metadata.position->instrument_depth;
    }
    read["position"] = position;
  }
  return read;
}

py::dict ExportNetcdfFile(const std::string& out, const std::vector<std::string>& paths,
                          bool checksum, bool down, bool keep_order, bool profile_dimension,
                          const std::string& metadata, bool interruptible) {
  NetcdfExportOptions options;
  options.metadata = MetadataOf(metadata);
  options.checksum_control = checksum;
  options.down_orientation = down;
  options.keep_order = keep_order;
  options.profile_dimension = profile_dimension;
  options.command = "velmora.export_netcdf";
  StopSignal stop;
  options.stop = &stop;
  KeptMessages prompt;
  NetcdfExportResult result;
  {
    py::gil_scoped_release unlocked;
    const InterruptScope interrupt(interruptible, stop);
    result = ExportNetcdf(out, paths, options, prompt);
  }
  if (result.beyond_batch_limit) RaiseBatchLimit(result.recordings);
  if (result.stopped) RaiseInterrupt();
  if (!result.written) {
    std::string message;
    for (const std::string& line : prompt.printed) {
      if (!message.empty()) message += '\n';
      message += line;
    }
    if (!result.library_error.empty()) {
      if (!message.empty()) message += '\n';
      message += result.library_error;
    }
    if (message.empty()) {
      message = "Unable to write:\n";
      message += out;
    }
    throw EngineError(message);
  }
  py::list messages;
  for (const std::string& text : prompt.texts) messages.append(FileSystemText(text));
  py::list order;
  for (const std::string& path : result.order) order.append(FileSystemText(path));
  py::dict written;
  written["profiles"] = result.profiles;
  written["problems"] = result.problems;
  written["beams"] = result.beams;
  written["cells"] = result.cells;
  written["order"] = std::move(order);
  written["messages"] = std::move(messages);
  if (result.layout_reason.empty()) {
    written["layout_reason"] = py::none();
  } else {
    written["layout_reason"] = Text(result.layout_reason);
  }
  return written;
}
#endif

// Every recording under the paths converted alone: the JSON Lines of
// `velmora-cli archive --json`, one object per recording, then the summary.
py::list Archive(const std::vector<std::string>& paths, const std::string& to, int jobs,
                 bool checksum, bool down, bool overwrite, bool interruptible) {
  cli::ArchiveOptions options;
  options.paths = paths;
  options.to = to;
  options.jobs = jobs > 0 ? jobs : Converter::DefaultJobs();
  options.no_checksum = !checksum;
  options.down = down;
  options.overwrite = overwrite;
  std::vector<std::string> lines;
  StopSignal stop;
  {
    py::gil_scoped_release unlocked;
    const InterruptScope interrupt(interruptible, stop);
    cli::ArchiveReport report;
    report.entry = [&lines](const cli::ArchiveEntry& entry) {
      std::ostringstream line;
      cli::WriteArchiveEntryJson(line, entry);
      lines.push_back(line.str());
    };
    std::ostringstream line;
    cli::WriteArchiveSummaryJson(line, cli::RunArchiveWalk(options, stop, report));
    lines.push_back(line.str());
  }
  if (stop.Requested()) RaiseInterrupt();
  py::list result;
  for (const std::string& line : lines) result.append(py::bytes(line));
  return result;
}

// One recording converted alone, as archive converts each: its JSON object.
py::bytes ConvertAloneJson(const std::string& path, const std::string& output, bool checksum,
                           bool down, bool overwrite, bool interruptible) {
  AloneJob job;
  job.recording = path;
  job.output = output;
  job.overwrite = overwrite;
  StopSignal stop;
  AloneSettings settings;
  settings.ChecksumControl = checksum;
  settings.DownOrientation = down;
  settings.stop = &stop;
  std::ostringstream out;
  {
    py::gil_scoped_release unlocked;
    const InterruptScope interrupt(interruptible, stop);
    cli::WriteArchiveEntryJson(out, {path, ConvertAlone(job, settings)});
  }
  if (stop.Requested()) RaiseInterrupt();
  return py::bytes(out.str());
}

py::list FindRecordingsBelow(const std::vector<std::string>& paths) {
  std::vector<std::string> found;
  {
    py::gil_scoped_release unlocked;
    found = cli::FindRecordings(paths);
  }
  py::list result;
  for (const std::string& path : found) result.append(FileSystemText(path));
  return result;
}

}  // namespace
}  // namespace velmora::python

PYBIND11_MODULE(_engine, m) {
  namespace vp = velmora::python;
  m.doc() = "The engine of velmora; use the package velmora, which checks the arguments.";
  m.attr("__version__") = VELMORA_VERSION;
  m.attr("batch_limit") = velmora::Converter::kBatchLimit;
  py::register_exception<vp::EngineError>(m, "Error");
  m.def("convert", &vp::Convert);
  m.def("scan", &vp::Scan);
  m.def("info", &vp::Info);
  m.def("plan", &vp::Plan);
  m.def("read", &vp::Read);
  m.def("archive", &vp::Archive);
  m.def("convert_alone", &vp::ConvertAloneJson);
  m.def("find_recordings", &vp::FindRecordingsBelow);
  m.def("index", &vp::Index);
  m.def("read_records", &vp::ReadRecords);
  m.def("is_recording_path",
        [](const std::string& path) { return velmora::IsRecordingPath(path); });
  m.attr("profile_columns") = vp::ProfileColumnTable();
  m.attr("other_variables") = vp::OtherVariableTable();
#ifdef VELMORA_HAS_NETCDF
  m.attr("has_netcdf") = true;
  m.def("export_netcdf", &vp::ExportNetcdfFile);
  m.def("read_metadata", &vp::ReadMetadata);
#else
  m.attr("has_netcdf") = false;
#endif
}

// velmora-cli: the command-line twin of the dialog application.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <optional>
#include <streambuf>
#include <string>
#include <vector>

#include "cli/archive_command.h"
#include "cli/command_line.h"
#include "cli/command_notes.h"
#include "cli/convert_command.h"
#include "cli/dump_command.h"
#include "cli/error_json.h"
#include "cli/export_command.h"
#include "cli/model_commands.h"
#include "cli/progress_line.h"
#include "cli/scan_command.h"
#include "cli/verify_command.h"
#include "convert/converter.h"
#include "plan/plan_file.h"

#ifndef VELMORA_VERSION
#error "VELMORA_VERSION (the project version) comes from src/cli/CMakeLists.txt"
#endif

namespace {

// Standard output, written to descriptor 1 through a buffer that keeps the
// reason of the first failed write: by the end of a command errno tells
// nothing about a write that failed long before. After a failure nothing is
// written any more and the stream is bad.
class StandardOutputBuffer final : public std::streambuf {
 public:
  // The put area spans the whole array, with no spare byte kept for overflow(); that is why
  // overflow() has to drain before it stores its character.
  StandardOutputBuffer() { setp(buffer_, buffer_ + sizeof buffer_); }

  // The errno of the failed write, 0 while none failed.
  int error() const { return error_; }

 protected:
  // Reached when the put area is full. Draining first resets pptr() to the start, which makes room
  // for `c`; storing it before that would write past the array. With eof as `c` nothing is stored,
  // and not_eof turns it into a value that callers do not take for a failure.
  int_type overflow(int_type c) override {
    if (!Drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }

  // The -1 makes a flush set the stream's bad state, which CheckStandardOutput looks at after the
  // command.
  int sync() override { return Drain() ? 0 : -1; }

 private:
  // Writes out all that is pending, or fails for good. The first error stays in error_, and each
  // later call returns at the top without another write, so a later errno cannot replace the first
  // reason.
  bool Drain() {
    if (error_ != 0) return false;
    const char* next = pbase();
    while (next < pptr()) {
      // write() may take fewer bytes than it is offered, so the rest is offered again: of 65536
      // pending bytes, with 4096 taken, the next round asks for 61440.
      const ssize_t written = ::write(STDOUT_FILENO, next, static_cast<std::size_t>(pptr() - next));
      if (written < 0) {
        // A signal that came before anything was written is no failure; the same bytes are tried
        // again.
        if (errno == EINTR) continue;
        error_ = errno;
        return false;
      }
      next += written;
    }
    // Setting pptr() back discards the contents, so this has to wait until the loop has written
    // everything.
    setp(buffer_, buffer_ + sizeof buffer_);
    return true;
  }

  char buffer_[1 << 16];
  int error_ = 0;
};

// Adds an option whose text `read` turns into its value when the command
// line is parsed; the message `read` returns makes the usage error.
template <typename T>
CLI::Option* AddCheckedOption(CLI::App* command, const std::string& name,
                              std::optional<std::string> (*read)(std::string_view, T&), T& value,
                              const std::string& description) {
  // The callback keeps a reference to `value` and runs during app.parse, so the target must live
  // at least until then; here the targets are locals of RunCommand. A ValidationError is a
  // ParseError, so a refused text ends in RunCommand's usage-error handler with status 2.
  return command->add_option_function<std::string>(
      name,
      [read, &value](const std::string& text) {
        if (const std::optional<std::string> error = read(text, value)) {
          throw CLI::ValidationError(*error);
        }
      },
      description);
}

// Adds --at and turns its text into a date when the command line is parsed.
void AddAtOption(CLI::App* command, std::optional<double>& at) {
  command->add_option_function<std::string>(
      "--at",
      [&at](const std::string& text) {
        // The text is read into a local first, so `at` becomes engaged only for a valid date; an
        // empty `at` means that the machine's clock is used.
        double date = 0.0;
        if (const std::optional<std::string> error = velmora::cli::ReadAtOption(text, date)) {
          throw CLI::ValidationError(*error);
        }
        at = date;
      },
      "Current local date and time the model sees, YYYY-MM-DDTHH:MM:SS (years 100 to 9999)");
}

// --progress and --no-progress of a long command.
struct ProgressFlags {
  bool on = false;
  bool off = false;
  bool Shown() const { return velmora::cli::ProgressShown(on, off); }
};

// The options write into `flags` during the parse, so the struct must outlive it, and Shown()
// gives a meaningful answer only afterwards. The two flags exclude each other, so a parsed command
// line never has both set.
void AddProgressFlags(CLI::App* command, ProgressFlags& flags) {
  CLI::Option* on = command->add_flag("--progress", flags.on,
                                      "Show the progress line also when not on a terminal");
  command->add_flag("--no-progress", flags.off, "Never show the progress line")->excludes(on);
}

// Declares the subcommands with options bound to local structs, parses, then runs the one that was
// named. The bound variables must stay in scope until the parse is over, which is why they are
// declared at this level and not in inner blocks. The result is the exit status: 2 for a usage
// error, otherwise what the command returns.
int RunCommand(int argc, char** argv) {
  CLI::App app{"Converts instrument recordings into converted profile files."};
  // Exactly one subcommand must be named, so after a successful parse one of the parsed() branches
  // below applies.
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("velmora-cli ") + VELMORA_VERSION,
                       "Print the version and exit");

  velmora::cli::ConvertOptions convert;
  // Two plain flags instead of one bound to convert.overwrite, so that the case where neither is
  // given can be told apart after the parse.
  bool overwrite = false;
  bool no_overwrite = false;
  CLI::App* convert_cmd = app.add_subcommand("convert", "Convert recordings into .adp files");
  convert_cmd->add_flag("--no-checksum", convert.no_checksum, "Checksum control off");
  convert_cmd->add_flag("--down", convert.down, "Down orientation");
  convert_cmd->add_flag("--append", convert.append,
                        "All recordings go into the converted file of the first one");
  CLI::Option* overwrite_opt =
      convert_cmd->add_flag("--overwrite", overwrite, "Replace existing converted files");
  convert_cmd->add_flag("--no-overwrite", no_overwrite, "Keep existing converted files")
      ->excludes(overwrite_opt);
  convert_cmd->add_flag("--keep-order", convert.keep_order,
                        "Convert in the order given, not by the time of the first profile");
  convert_cmd->add_flag("--json", convert.json, "Print the result of the batch as JSON");
  // Set before the parse, so that the processor-based default stands unless --jobs replaces it.
  convert.jobs = velmora::Converter::DefaultJobs();
  convert_cmd
      ->add_option("--jobs", convert.jobs,
                   "Recordings converted at once (default: the number of processors)")
      ->check(velmora::cli::WholeNumber(1, 1 << 16));
  convert_cmd->add_flag("--clean-temporary", convert.clean_temporary,
                        "Remove the hidden temporary files (older than a minute) that an "
                        "interrupted run left beside the outputs");
  ProgressFlags convert_progress;
  AddProgressFlags(convert_cmd, convert_progress);
  convert_cmd->add_option("FILE", convert.files, "Recordings (at most 64)")->required();

  velmora::cli::ScanOptions scan;
  bool scan_no_checksum = false;
  CLI::App* scan_cmd = app.add_subcommand("scan", "Report the blocks and records of a recording");
  scan_cmd->add_flag("--json", scan.json, "Print the report as JSON");
  scan_cmd->add_flag("--no-checksum", scan_no_checksum, "Checksum control off");
  scan_cmd->add_option("FILE", scan.file, "Recording")->required();

  velmora::cli::VerifyOptions verify;
  CLI::App* verify_cmd =
      app.add_subcommand("verify", "Check that converted profile files are whole");
  verify_cmd->add_flag("--json", verify.json, "Print the report as JSON");
  ProgressFlags verify_progress;
  AddProgressFlags(verify_cmd, verify_progress);
  verify_cmd->add_option("FILE", verify.files, "Converted profile files")->required();

  velmora::cli::DumpOptions dump;
  bool dump_json = false;
  bool dump_csv = false;
  CLI::App* dump_cmd = app.add_subcommand(
      "dump", "Print the profiles of a converted profile file or of a recording");
  CLI::Option* dump_json_opt = dump_cmd->add_flag("--json", dump_json, "Print JSON");
  dump_cmd
      ->add_flag("--csv", dump_csv,
                 "Print CSV: one row per profile, cell and beam (cells and beams from 1)")
      ->excludes(dump_json_opt);
  // The target is the whole `dump` struct, not a single field: ReadRecordsOption stores the range
  // in it.
  AddCheckedOption(dump_cmd, "--records", &velmora::cli::ReadRecordsOption, dump,
                   "Profiles FIRST to LAST, both included, by their 0-based position; "
                   "FIRST: to the end");
  dump_cmd->add_flag("--no-checksum", dump.no_checksum,
                     "Recordings only: checksum control off, as for convert");
  dump_cmd->add_flag("--down", dump.down, "Recordings only: down orientation, as for convert");
  ProgressFlags dump_progress;
  AddProgressFlags(dump_cmd, dump_progress);
  dump_cmd->add_option("FILE", dump.file, "Converted profile file, or recording (.hbx, .hby, .hbz)")
      ->required();

  velmora::cli::ExportOptions export_options;
  CLI::App* export_cmd =
      app.add_subcommand("export", "Export the profiles of recordings and converted profile files");
  export_cmd->add_option("--netcdf", export_options.netcdf, "The NetCDF-4 file to write (OUT.nc)")
      ->required();
  export_cmd->add_flag("--no-checksum", export_options.no_checksum,
                       "Recordings: checksum control off, as for convert");
  export_cmd->add_flag("--down", export_options.down,
                       "Recordings: down orientation, as for convert");
  export_cmd
      ->add_option("--chunk-profiles", export_options.chunk_profiles,
                   "Profiles per chunk along time (default: about 256 KiB of velocities)")
      ->check(velmora::cli::WholeNumber(1, 1 << 16));
  export_cmd
      ->add_option("--deflate-level", export_options.deflate_level,
                   "Deflate level, 0 (none) to 9 (default 1)")
      ->check(velmora::cli::WholeNumber(0, 9));
  export_cmd->add_flag("--clean-temporary", export_options.clean_temporary,
                       "Remove the hidden temporary files (older than a minute) that an "
                       "interrupted run left beside OUT");
  export_cmd->add_flag("--keep-order", export_options.keep_order,
                       "The inputs in the order given, not by their first profile's time");
  export_cmd->add_flag("--profile-dimension", export_options.profile_dimension,
                       "The profiles along a profile dimension, time an auxiliary coordinate");
  export_cmd->add_option("--metadata", export_options.metadata_file,
                         "JSON file of global attributes, position and variable attributes");
  export_cmd->add_option("--attribute", export_options.attributes,
                         "NAME=VALUE: a global text attribute (repeatable; later ones win)");
  ProgressFlags export_progress;
  AddProgressFlags(export_cmd, export_progress);
  export_cmd
      ->add_option("FILE", export_options.files,
                   "Recordings (.hbx, .hby, .hbz; at most 64) and converted profile files")
      ->required();

  velmora::cli::ArchiveOptions archive;
  CLI::App* archive_cmd = app.add_subcommand(
      "archive", "Convert every recording under folders, each alone, skipping outputs that exist");
  archive_cmd
      ->add_option("--to", archive.to,
                   "Write the outputs below DIR, at each recording's path relative to "
                   "its PATH (default: beside each recording)")
      ->type_name("DIR");
  archive.jobs = velmora::Converter::DefaultJobs();
  archive_cmd
      ->add_option("--jobs", archive.jobs,
                   "Recordings converted at once (default: the number of processors)")
      ->check(velmora::cli::WholeNumber(1, 1 << 16));
  archive_cmd->add_flag("--no-checksum", archive.no_checksum, "Checksum control off");
  archive_cmd->add_flag("--down", archive.down, "Down orientation");
  archive_cmd->add_flag("--overwrite", archive.overwrite,
                        "Replace existing outputs (default: skip them)");
  bool archive_netcdf = false;
  archive_cmd->add_flag(
      "--netcdf", archive_netcdf,
      "Each recording becomes NAME.nc, as export --netcdf NAME.nc FILE writes it");
  archive_cmd->add_flag("--json", archive.json,
                        "Print JSON Lines: one object per recording, then a summary object");
  ProgressFlags archive_progress;
  AddProgressFlags(archive_cmd, archive_progress);
  archive_cmd->add_flag("--clean-temporary", archive.clean_temporary,
                        "Remove the hidden temporary files (older than a minute) that an "
                        "interrupted run left beside the outputs");
  archive_cmd->add_option("PATH", archive.paths, "Recordings and folders (walked recursively)")
      ->required();

  velmora::cli::InfoOptions info;
  CLI::App* info_cmd =
      app.add_subcommand("info", "The configuration and deployment model of a recording");
  info_cmd->add_flag("--json", info.json, "Print the report as JSON");
  info_cmd->add_flag("--strict", info.strict,
                     "Exit status 3 when the verdict of the checks is an error, else 0");
  AddAtOption(info_cmd, info.at);
  info_cmd->add_option("FILE", info.file, "Recording")->required();

  velmora::cli::PlanOptions plan;
  // Kept apart from the plan because 0 is itself a family that can be asked for; whether the
  // option was given is decided later by its count, not by this value.
  std::int32_t plan_family = 0;
  CLI::App* plan_cmd = app.add_subcommand(
      "plan", "The deployment model of a family's defaults, or of planned settings");
  plan_cmd->add_flag("--json", plan.json, "Print the report as JSON");
  plan_cmd->add_flag("--strict", plan.strict,
                     "Exit status 3 when the verdict of the checks is an error, else 0, for "
                     "scripts that check a plan");
  AddAtOption(plan_cmd, plan.at);
  CLI::Option* family_opt =
      AddCheckedOption(plan_cmd, "--family", &velmora::cli::ReadFamilyOption, plan_family,
                       "Apply the defaults of this family, 0 to 6 (any 32-bit integer is taken)");
  CLI::Option* beams_opt =
      AddCheckedOption(plan_cmd, "--beams", &velmora::cli::ReadBeamsOption, plan.plan.beams,
                       "Beams for the family defaults, 1 to 32767 (default 3)");
  CLI::Option* frequency_opt = AddCheckedOption(
      plan_cmd, "--frequency", &velmora::cli::ReadFrequencyOption, plan.plan.frequency,
      "Frequency in hertz for the family defaults, finite and above 0 (default 2000000)");
  // The file's plan is collected here and merged after the parse, so the result does not depend on
  // whether --plan-file or --set is handled first.
  velmora::DeploymentPlan plan_file;
  plan_cmd
      ->add_option_function<std::string>(
          "--plan-file",
          [&plan_file](const std::string& path) {
            if (const std::optional<std::string> error = velmora::ReadPlanFile(path, plan_file)) {
              throw CLI::ValidationError("--plan-file: " + *error);
            }
          },
          "Read the plan from PLAN.json, as the planner window saves it: {\"family\": F, "
          "\"beams\": N, \"frequency\": HZ, \"set\": {\"FIELD\": VALUE, ...}}, as if given "
          "as --family, --beams, --frequency and one --set per entry in the file's order; each "
          "VALUE a string as --set takes it, or a JSON number. --set options apply after the "
          "file's")
      ->excludes(family_opt)
      ->excludes(beams_opt)
      ->excludes(frequency_opt);
  // Without extra arguments each --set takes a single value, so several fields need several
  // options: --set A=1 --set B=2. The word after a value is then parsed on its own and not
  // swallowed as another assignment.
  plan_cmd
      ->add_option_function<std::vector<std::string>>(
          "--set",
          [&plan](const std::vector<std::string>& texts) {
            // Assignments are appended in the order given, and the first text that is refused ends
            // the parse.
            for (const std::string& text : texts) {
              if (const std::optional<std::string> error =
                      velmora::cli::ReadSetOption(text, plan.plan.assignments)) {
                throw CLI::ValidationError(*error);
              }
            }
          },
          "Set a model field, FIELD=VALUE (repeatable; FIELD as plan --json names it): the "
          "settings are corrected, judged and estimated")
      ->allow_extra_args(false);

  // After the options in each command's help: what it writes.
  for (CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) {
    // This loop has to follow the last add_subcommand. The filter that accepts everything yields
    // all declared commands; get_subcommands without a filter lists those already parsed, and
    // before app.parse there are none.
    command->footer(std::string(velmora::cli::CommandNotes(command->get_name())));
  }

  // Taken before the parse, because the handler below must know whether JSON was asked for even
  // when app.parse throws partway.
  const velmora::cli::CommandLineFacts facts = velmora::cli::ReadCommandLine(app, argc, argv);
  try {
    // Thrown inside the try block so that it takes the same way as an error of the parser: the
    // message, the JSON object if wanted, and status 2.
    if (facts.usage_error) throw CLI::ArgumentMismatch(*facts.usage_error);
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    // Success derives from ParseError, so its handler has to stand first; in the other order a
    // request for help would end with status 2.
    return app.exit(e);  // --help, --version
  } catch (const CLI::ParseError& e) {
    // Called for the message it prints; the library's own exit code is dropped in favour of the 2
    // returned below.
    app.exit(e);
    if (facts.json) velmora::cli::WriteUsageErrorJson(std::cout, e.what());
    return 2;  // usage error
  }

  if (convert_cmd->parsed()) {
    // With neither flag convert.overwrite keeps the value ConvertOptions gave it. The flags
    // exclude each other, so the order of these two lines does not matter.
    if (overwrite) convert.overwrite = true;
    if (no_overwrite) convert.overwrite = false;
    // Descriptor 0 is tested here so that RunConvert, which gets its input as a plain stream, is
    // told whether that input is a terminal.
    return velmora::cli::RunConvert(convert, std::cout, std::cerr, std::cin, isatty(0) != 0,
                                    convert_progress.Shown());
  }
  if (archive_cmd->parsed()) {
    return velmora::cli::RunArchive(archive, std::cout, std::cerr, archive_progress.Shown(),
                                    archive_netcdf);
  }
  if (scan_cmd->parsed()) {
    // The flag switches the control off while the option field says that it is on, hence the
    // negation.
    scan.checksum_control = !scan_no_checksum;
    return velmora::cli::RunScan(scan, std::cout, std::cerr);
  }
  if (verify_cmd->parsed()) {
    verify.progress = verify_progress.Shown();
    return velmora::cli::RunVerify(verify, std::cout, std::cerr);
  }
  if (dump_cmd->parsed()) {
    // With neither flag the format stays as DumpOptions sets it; --csv excludes --json, so at most
    // one of these assignments happens.
    if (dump_json) dump.format = velmora::cli::DumpFormat::kJson;
    if (dump_csv) dump.format = velmora::cli::DumpFormat::kCsv;
    dump.progress = dump_progress.Shown();
    return velmora::cli::RunDump(dump, std::cout, std::cerr);
  }
  if (export_cmd->parsed()) {
    // Rebuilds the command line as one text. The first word is the fixed tool name, so the path
    // the tool was started by does not show: "/opt/bin/velmora-cli export --netcdf o.nc a.hbx"
    // becomes "velmora-cli export --netcdf o.nc a.hbx". Arguments are joined by single blanks and
    // no quotes are added.
    for (int i = 0; i < argc; ++i) {
      if (i > 0) export_options.command += ' ';
      export_options.command += i == 0 ? std::string("velmora-cli") : std::string(argv[i]);
    }
    export_options.progress = export_progress.Shown();
    return velmora::cli::RunExport(export_options, std::cout, std::cerr);
  }
  if (info_cmd->parsed()) return velmora::cli::RunInfo(info, std::cout, std::cerr);
  if (plan_cmd->parsed()) {
    // Unless --family was given, plan.plan.family is not touched, so a plan without a family stays
    // distinct from one that asks for family 0.
    if (family_opt->count() > 0) plan.plan.family = plan_family;
    if (plan_cmd->count("--plan-file") > 0) {
      // The file's settings, then those of --set.
      std::vector<velmora::FieldAssignment> given = std::move(plan.plan.assignments);
      // The callback of --set has already filled plan.plan.assignments, so they are moved aside
      // above before this replaces the whole plan. --family, --beams and --frequency are excluded
      // together with --plan-file, so no value of theirs is lost here.
      plan.plan = std::move(plan_file);
      // A file with A=1, B=2 and an option --set A=3 gives the sequence A=1, B=2, A=3.
      plan.plan.assignments.insert(plan.plan.assignments.end(), given.begin(), given.end());
    }
    return velmora::cli::RunPlan(plan, std::cout);
  }
  // Ends the function for the compiler's sake as well; the required subcommand means that a branch
  // above has returned.
  return 2;
}

// After the command: everything written to standard output must have
// arrived. A failure is an error of its own (status 1, or 2 kept for a usage
// error, a signal's status kept); a closed pipe is none. With SIGPIPE at its
// default, which the tool leaves alone, a closed pipe ends the process
// before this; EPIPE comes only when the caller ignores SIGPIPE.
int CheckStandardOutput(int status, const StandardOutputBuffer& buffer) {
  // Up to 64 KiB may still wait in the buffer, so the test of the stream comes after this flush; a
  // write that fails only now also marks std::cout as bad.
  std::cout.flush();
  int error = 0;
  bool failed = false;
  // The stream can be bad without a failed write(); buffer.error() is then 0 and the message below
  // is printed without a reason.
  if (!std::cout) {
    failed = true;
    error = buffer.error();
  }
  // Nothing in the tool writes through C stdio's stdout; should anything
  // do so, its failures count as well.
  if (std::fflush(stdout) != 0) {
    failed = true;
    // The reason kept by the buffer goes first; errno from fflush fills in only where there is
    // none.
    if (error == 0) error = errno;
  } else if (std::ferror(stdout) != 0) {
    // An earlier failure left just its mark on stdout, and errno no longer belongs to it, so no
    // reason is taken from there.
    failed = true;
  }
  if (!failed || error == EPIPE) return status;
  std::cerr << "velmora-cli: unable to write standard output";
  if (error != 0) std::cerr << ": " << std::strerror(error);
  std::cerr << std::endl;
  // A status that already tells of something is kept: 0 becomes 1, while 2 or 3 stays as it is.
  return status == 0 ? 1 : status;
}

}  // namespace

int main(int argc, char** argv) {
  // Has to come before any output and before the buffer is exchanged: the call may install buffers
  // of its own in the standard streams, which would undo the exchange.
  std::ios::sync_with_stdio(false);
  StandardOutputBuffer buffer;
  std::streambuf* const standard = std::cout.rdbuf(&buffer);
  // RunCommand is an argument, so it has finished, with all its output, before CheckStandardOutput
  // starts to flush and judge the stream.
  const int status = CheckStandardOutput(RunCommand(argc, argv), buffer);
  // rdbuf() also clears the stream's error state, a second reason why this must follow
  // CheckStandardOutput.
  std::cout.rdbuf(standard);  // before `buffer` goes: the exit flushes std::cout
  return status;
}

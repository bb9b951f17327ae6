// velmora-cli: the command-line twin of the dialog application.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <iostream>
#include <string>

#include "cli/convert_command.h"
#include "cli/model_commands.h"
#include "cli/scan_command.h"
#include "platform/clock.h"

namespace {

// Adds --at and turns its text into a date when the command line is parsed.
void AddAtOption(CLI::App* command, std::optional<double>& at) {
  command->add_option_function<std::string>(
      "--at",
      [&at](const std::string& text) {
        double date = 0.0;
        if (!velmora::ParseIsoDateTime(text.c_str(), date)) {
          throw CLI::ValidationError("--at", "expected YYYY-MM-DDTHH:MM:SS, got " + text);
        }
        at = date;
      },
      "Current local date and time the model sees, YYYY-MM-DDTHH:MM:SS");
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  CLI::App app{"Converts instrument recordings into converted profile files."};
  app.require_subcommand(1);

  velmora::cli::ConvertOptions convert;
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
  convert_cmd->add_option("FILE", convert.files, "Recordings (at most 64)")->required();

  velmora::cli::ScanOptions scan;
  bool scan_no_checksum = false;
  CLI::App* scan_cmd = app.add_subcommand("scan", "Report the blocks and records of a recording");
  scan_cmd->add_flag("--json", scan.json, "Print the report as JSON");
  scan_cmd->add_flag("--no-checksum", scan_no_checksum, "Checksum control off");
  scan_cmd->add_option("FILE", scan.file, "Recording")->required();

  velmora::cli::InfoOptions info;
  CLI::App* info_cmd =
      app.add_subcommand("info", "The configuration and deployment model of a recording");
  info_cmd->add_flag("--json", info.json, "Print the report as JSON");
  AddAtOption(info_cmd, info.at);
  info_cmd->add_option("FILE", info.file, "Recording")->required();

  velmora::cli::PlanOptions plan;
  int plan_family = 0;
  CLI::App* plan_cmd = app.add_subcommand("plan", "The deployment model of a family's defaults");
  plan_cmd->add_flag("--json", plan.json, "Print the report as JSON");
  AddAtOption(plan_cmd, plan.at);
  CLI::Option* family_opt =
      plan_cmd->add_option("--family", plan_family, "Apply this family's defaults");
  plan_cmd->add_option("--beams", plan.beams, "Beams for the family defaults (default 3)");
  plan_cmd->add_option("--frequency", plan.frequency,
                       "Frequency in hertz for the family defaults (default 2000000)");

  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return 2;  // usage error
  }

  if (convert_cmd->parsed()) {
    if (convert.files.size() > 64) {
      std::cerr << "At most 64 recordings are converted in one batch.\n";
      return 2;
    }
    if (overwrite) convert.overwrite = true;
    if (no_overwrite) convert.overwrite = false;
    return velmora::cli::RunConvert(convert, std::cout, std::cerr, std::cin, isatty(0) != 0,
                                    isatty(2) != 0);
  }
  if (scan_cmd->parsed()) {
    scan.checksum_control = !scan_no_checksum;
    return velmora::cli::RunScan(scan, std::cout, std::cerr);
  }
  if (info_cmd->parsed()) return velmora::cli::RunInfo(info, std::cout, std::cerr);
  if (plan_cmd->parsed()) {
    if (family_opt->count() > 0) plan.family = plan_family;
    return velmora::cli::RunPlan(plan, std::cout);
  }
  return 2;
}

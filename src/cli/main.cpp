// velmora-cli: the command-line twin of the dialog application.
#include <CLI/CLI.hpp>

#include <iostream>

#include "cli/scan_command.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  CLI::App app{"Converts instrument recordings into converted profile files."};
  app.require_subcommand(1);

  velmora::cli::ScanOptions scan;
  bool scan_no_checksum = false;
  CLI::App* scan_cmd = app.add_subcommand("scan", "Report the blocks and records of a recording");
  scan_cmd->add_flag("--json", scan.json, "Print the report as JSON");
  scan_cmd->add_flag("--no-checksum", scan_no_checksum, "Checksum control off");
  scan_cmd->add_option("FILE", scan.file, "Recording")->required();

  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return 2;  // usage error
  }

  if (scan_cmd->parsed()) {
    scan.checksum_control = !scan_no_checksum;
    return velmora::cli::RunScan(scan, std::cout, std::cerr);
  }
  return 2;
}

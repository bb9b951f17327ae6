// The application: one modal dialog as its only window; the run ends when
// the dialog closes.
#pragma once

namespace velmora::app {

class ConverterApp {
 public:
  ConverterApp(int& argc, char** argv) : argc_(argc), argv_(argv) {}
  int Run();
  // What Run sets up on the application object before the dialog opens.
  static void Configure();

 private:
  int& argc_;
  char** argv_;
};

}  // namespace velmora::app

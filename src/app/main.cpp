/*
 * Runs the application object and returns its result as the exit code.
 */
#include "app/converter_app.h"

int main(int argc, char** argv) {
  return velmora::app::ConverterApp(argc, argv).Run();
}

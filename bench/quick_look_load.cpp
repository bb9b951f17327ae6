// Loads one recording or converted file as the quick look does, without a
// window, and prints its profiles and checksum failures: the quick look's
// loading for the benchmark to time.
#include <cstdio>

#include "app/quick_look_data.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quick-look-load PATH\n");
    return 2;
  }
  // As many columns as a wide window shows.
  velmora::app::QuickLookLoader loader(argv[1], {}, 2000);
  const velmora::app::QuickLookResult result = loader.Take();
  if (!result.data) {
    std::fprintf(stderr, "nothing read\n");
    return 1;
  }
  std::printf("%llu %llu\n", static_cast<unsigned long long>(result.data->Profiles()),
              static_cast<unsigned long long>(result.checksum_failures));
  return 0;
}

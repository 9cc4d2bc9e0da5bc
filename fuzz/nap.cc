// The pause of the fuzz build: reported to the platform layer exactly as the real one is, but
// without the sleep, which would leave the fuzzer idle for 4 ms after every typed character.
#include "platform/nap.h"

void nap(long us) {
    napped(us);
}

#include "intake/startup.h"

#include "platform/post.h"
#include "synth/state.h"

void startup() {
    makestate();
    trust();
}

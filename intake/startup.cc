#include "intake/startup.h"

#include "platform/post.h"
#include "platform/stop.h"
#include "synth/state.h"

void startup() {
    keepfds();
    catchstops();
    makestate();
    trust();
}
